# 32-bit x86 Linux, the build that matches the host's ABI: pointers and stack
# slots of 32 bits and stdcall exports (MEROVANE_CALL in merovane.h).
#
# Doubles are computed in SSE2 registers (-mfpmath=sse) so that a value the
# generator rounds to double really is rounded where it is stored, exactly as
# on x86-64; long double stays the x87 80-bit format on both.
#
# Uses the system compiler in multilib mode (Debian: g++-multilib) and the
# i386 libraries of Debian's multiarch (dpkg --add-architecture i386, then
# libicu-dev:i386). On a kernel that does not run 32-bit programs, pass
# -DCMAKE_CROSSCOMPILING_EMULATOR=qemu-i386 so that ctest runs them there.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-m32")
endforeach()

# pkg-config looks only at the i386 packages' files.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
