# The compiler and linker flags of an optimised build come from dpkg-buildflags, as
# Debian builds its packages: hardening (fortified calls, stack protector, read-only
# relocations bound at load; DEB_BUILD_MAINT_OPTIONS defaults to hardening=+all here)
# and -ffile-prefix-map, so no path of this machine ends up in the programs.
# DEB_CXXFLAGS_APPEND and the other DEB_* variables of dpkg-buildflags work as usual.
# The build type keeps choosing optimisation and debug information (-O and -g of
# dpkg-buildflags are left out), so a Release build stays -O3 whatever builds it.
# Sanitised and Debug builds take none of this. -DKORVANE_DPKG_BUILDFLAGS=OFF leaves
# the flags to CXXFLAGS and LDFLAGS alone (systems without dpkg).
option(KORVANE_DPKG_BUILDFLAGS "Take the flags of optimised builds from dpkg-buildflags" ON)

set(korvane_build_type ${CMAKE_BUILD_TYPE})
string(TOLOWER "${korvane_build_type}" korvane_build_type)
if(NOT KORVANE_DPKG_BUILDFLAGS OR KORVANE_SANITIZE
   OR NOT korvane_build_type MATCHES "^(release|relwithdebinfo|minsizerel)$")
  return()
endif()

find_program(KORVANE_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
if(NOT KORVANE_DPKG_BUILDFLAGS_PROGRAM)
  message(FATAL_ERROR "An optimised build takes its hardening flags from dpkg-buildflags; "
                      "install it (sudo apt-get install dpkg-dev) or configure with "
                      "-DKORVANE_DPKG_BUILDFLAGS=OFF and give the flags in CXXFLAGS and LDFLAGS.")
endif()
if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(korvane_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
else()
  set(korvane_maint_options hardening=+all)
endif()

# korvane_dpkg_buildflags(VAR NAME): the flags dpkg-buildflags gives for NAME, as a list.
# It runs in the source folder: the prefix map it writes names the current folder.
function(korvane_dpkg_buildflags var name)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${korvane_maint_options}
            ${KORVANE_DPKG_BUILDFLAGS_PROGRAM} --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${rc})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*)$")
  set(${var} ${flags} PARENT_SCOPE)
endfunction()

korvane_dpkg_buildflags(korvane_cppflags CPPFLAGS)
korvane_dpkg_buildflags(korvane_cxxflags CXXFLAGS)
korvane_dpkg_buildflags(korvane_ldflags LDFLAGS)
# Generated sources (moc, resources, version.h) live in the build folder, whose name
# differs from build to build: mapped last, it wins over the source folder's map when
# the build folder lies inside the source.
list(APPEND korvane_cxxflags -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
list(JOIN korvane_cppflags " " korvane_shown_cpp)
list(JOIN korvane_cxxflags " " korvane_shown_cxx)
list(JOIN korvane_ldflags " " korvane_shown_ld)
message(STATUS "Flags from dpkg-buildflags (${korvane_maint_options}): "
               "${korvane_shown_cpp} ${korvane_shown_cxx}; linker: ${korvane_shown_ld}")
add_compile_options(${korvane_cppflags} ${korvane_cxxflags})
add_link_options(${korvane_ldflags})
