// The standard descriptors a program is started with closed.
#pragma once

namespace platform {

// Gives each closed standard descriptor (0, 1, 2) a stand-in that fails
// every transfer (the null device opened the other way round), so that the
// first file the program opens does not take its number and get the text
// meant for the closed one, and a write to it reports EBADF. To be called
// first thing in main, before any library opens a file or a connection.
void HoldStandardDescriptors() noexcept;

}  // namespace platform
