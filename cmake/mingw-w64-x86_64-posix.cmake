# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread):
# cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64-posix.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QX715_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QX715_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QX715_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QX715_MINGW_TRIPLET}-windres)

# Libraries and headers only from the cross tree; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QX715_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Asio, CLI11 and nlohmann-json are header-only Debian packages that work for Windows as they
# are. Their folder goes after the cross compiler's own, so that no Linux system header is
# ever picked up in place of a MinGW one; the compiler then also lists it as a system folder,
# which keeps CMake from putting it first again with -isystem for the packages' targets.
set(CMAKE_C_FLAGS_INIT "-idirafter /usr/include -D_WIN32_WINNT=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include -D_WIN32_WINNT=0x0A00")
set(CLI11_DIR /usr/share/cmake/CLI11 CACHE PATH "CLI11's package folder (header-only)")
set(nlohmann_json_DIR /usr/share/cmake/nlohmann_json CACHE PATH
    "nlohmann-json's package folder (header-only)")

# One self-contained program: no MinGW runtime DLLs to ship beside it; stripped when released.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
