# Debian's standard hardening (what dpkg-buildflags gives with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all), for every build of the Linux
# edition: what the tests and the benchmarks run is what the package ships.
include(CheckCXXCompilerFlag)

# Position-independent executables. The static libraries go into executables
# only, so they are compiled the same way: -fPIE, not -fPIC, which keeps calls
# within a library open to interposition and so out of the inliner's reach.
# A library that goes into a shared object as well (the tests' preloaded box
# carries sim/) says so with POSITION_INDEPENDENT_CODE and keeps -fPIC.
add_compile_options($<IF:$<BOOL:$<TARGET_PROPERTY:POSITION_INDEPENDENT_CODE>>,-fPIC,-fPIE>)
add_link_options(-pie)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# Newer dpkg adds these two where the processor has them (x86 for CET).
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "WP_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()

# glibc checks its functions only when the optimiser runs, and the sanitizers
# check more than it does, through interceptors that the checked variants
# would pass by.
if(NOT WIREPROBE_SANITIZE)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

add_link_options(LINKER:-z,relro LINKER:-z,now)
