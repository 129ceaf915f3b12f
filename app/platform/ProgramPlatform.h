#pragma once

#include <filesystem>
#include <string_view>

// The few things the program asks of the operating system itself, without Qt, so the Windows half builds
// and runs where there is no Qt.
namespace ProgramPlatform {

// Ends the first running process whose program file is named `executableName` (exactly on POSIX,
// case-insensitively on Windows, where file names are); a process with a merely similar name is never
// touched. False when none runs or it could not be ended.
bool endRunningProgram(std::string_view executableName);

// The folder of the running program file; empty when it cannot be read.
std::filesystem::path programFolder();

} // namespace ProgramPlatform
