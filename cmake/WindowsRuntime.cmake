# The compiler's runtime DLLs (C++ library, GCC support, threads) ship beside the programs that need them,
# stripped (Debian's come with their symbols).
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(ORV_GCC_RUNTIME libgcc_s_dw2-1.dll)
else()
    set(ORV_GCC_RUNTIME libgcc_s_seh-1.dll)
endif()
set(ORV_WINDOWS_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll ${ORV_GCC_RUNTIME} libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
        message(FATAL_ERROR "The compiler has no ${dll}")
    endif()
    if(NOT EXISTS ${ORV_PROGRAM_DIR}/${dll} OR "${found}" IS_NEWER_THAN ${ORV_PROGRAM_DIR}/${dll})
        file(MAKE_DIRECTORY ${ORV_PROGRAM_DIR})
        execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${ORV_PROGRAM_DIR}/${dll} ${found}
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND ORV_WINDOWS_RUNTIME_DLLS ${ORV_PROGRAM_DIR}/${dll})
endforeach()
