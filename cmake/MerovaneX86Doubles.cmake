# A 32-bit x86 build must compute doubles in SSE2 registers: with x87
# arithmetic a value the generator rounds to double can stay in an 80-bit
# register, and the points then differ in their last bits from every other
# build. The 32-bit toolchain file (cmake/i686-linux-gnu.cmake) sets
# -msse2 -mfpmath=sse; this stops a build that lost them.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "doubles are computed in x87 registers"
#endif
int main() { return 0; }
]=] MEROVANE_DOUBLES_ROUNDED)
if(NOT MEROVANE_DOUBLES_ROUNDED)
  message(FATAL_ERROR "This 32-bit x86 build computes doubles in x87 registers; build with -msse2 -mfpmath=sse "
                      "(the toolchain file cmake/i686-linux-gnu.cmake does).")
endif()
