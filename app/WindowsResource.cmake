# The program's Windows resource: its icon, made from OrvMonitor.svg at build time, and its manifest. Every
# program that links OrvMonitorApp carries it, so the window tests read the same icon and run in the same code
# page as the program.
set(iconFolder ${CMAKE_CURRENT_BINARY_DIR}/icon)
# Where rsvg-convert and icotool are missing (a Windows machine), an .ico made elsewhere from the SVG.
set(ORV_PROGRAM_ICON "" CACHE FILEPATH "The program's icon as .ico; empty: made from OrvMonitor.svg")
if(ORV_PROGRAM_ICON)
    configure_file(${ORV_PROGRAM_ICON} ${iconFolder}/OrvMonitor.ico COPYONLY)
else()
    find_program(RSVG_CONVERT rsvg-convert REQUIRED)
    find_program(ICOTOOL icotool REQUIRED)
    set(drawSizes COMMAND ${CMAKE_COMMAND} -E make_directory ${iconFolder})
    set(bitmaps)
    foreach(size 16 32 48 64 128 256)
        list(APPEND drawSizes COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${iconFolder}/${size}.png
                                      ${CMAKE_CURRENT_SOURCE_DIR}/OrvMonitor.svg)
        if(size LESS 256)
            list(APPEND bitmaps ${iconFolder}/${size}.png)
        endif()
    endforeach()
    # The largest size is kept as PNG inside the .ico, as Windows Vista and later read it.
    add_custom_command(OUTPUT ${iconFolder}/OrvMonitor.ico
        ${drawSizes}
        COMMAND ${ICOTOOL} -c -o ${iconFolder}/OrvMonitor.ico ${bitmaps} --raw=${iconFolder}/256.png
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/OrvMonitor.svg
        COMMENT "Making OrvMonitor.ico from OrvMonitor.svg"
        VERBATIM)
endif()
add_custom_target(OrvMonitorIcon DEPENDS ${iconFolder}/OrvMonitor.ico)

add_library(OrvMonitorResource OBJECT OrvMonitor.rc)
target_include_directories(OrvMonitorResource PRIVATE ${iconFolder} ${CMAKE_CURRENT_SOURCE_DIR})
set_source_files_properties(OrvMonitor.rc PROPERTIES
    OBJECT_DEPENDS "${iconFolder}/OrvMonitor.ico;${CMAKE_CURRENT_SOURCE_DIR}/OrvMonitor.manifest")
add_dependencies(OrvMonitorResource OrvMonitorIcon)
# A resource in a static library would be left out of the programs, as nothing refers to it.
target_sources(OrvMonitorApp INTERFACE $<TARGET_OBJECTS:OrvMonitorResource>)
