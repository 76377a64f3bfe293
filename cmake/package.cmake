# Packaging: Debian's hardening flags for the optimised builds, and the install
# rules (programs, manuals, completion, the user's README, the shipped set)
# that `cmake --install` and the Debian package in debian/ both use. debhelper
# adds the copyright and changelog from debian/ and compresses the manuals.
#
# Included once from the top-level CMakeLists.txt before the first target, so
# that the hardening flags reach every target; the install rules are set up at
# the end of the top-level directory, when the programs exist.

option(VURN_HARDEN "Build optimised builds with Debian's hardening flags (dpkg-buildflags)" ON)

# Fortify, stack protector, format checks, RELRO and immediate binding, as
# dpkg-buildflags gives them with every hardening feature on; PIE is the
# compiler's default on Debian and is asked for again below. Only the
# hardening flags are taken: the optimisation and debug levels stay those of
# the build type. The sanitizer and fuzzer builds bring their own
# instrumentation and are left alone, and so are unoptimised builds, where
# _FORTIFY_SOURCE does nothing but warn.
find_program(VURN_DPKG_BUILDFLAGS dpkg-buildflags)
if(VURN_HARDEN AND VURN_DPKG_BUILDFLAGS AND NOT VURN_SANITIZE AND NOT VURN_FUZZ)
  set(_vurn_hardening_compile "")
  set(_vurn_hardening_link "")
  foreach(_vurn_kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${VURN_DPKG_BUILDFLAGS} --get ${_vurn_kind}
      OUTPUT_VARIABLE _vurn_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(_vurn_flags UNIX_COMMAND "${_vurn_flags}")
    list(FILTER _vurn_flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*)$")
    if(_vurn_kind STREQUAL "LDFLAGS")
      list(APPEND _vurn_hardening_link ${_vurn_flags})
    else()
      list(APPEND _vurn_hardening_compile ${_vurn_flags})
    endif()
  endforeach()
  set(_vurn_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${_vurn_optimised}:${_vurn_hardening_compile}>")
  add_link_options("$<${_vurn_optimised}:${_vurn_hardening_link}>")
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

include(GNUInstallDirs)

# The manuals' footer names the program, "vurn", and in the build also the
# version that --version prints, so that the manuals in the source read
# whole with man -l as they are. A change to one runs this again.
foreach(_vurn_page vurn vurn-cardfile)
  set(_vurn_source ${PROJECT_SOURCE_DIR}/man/${_vurn_page}.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_vurn_source})
  file(READ ${_vurn_source} _vurn_text)
  string(REGEX REPLACE "^(\\.TH [^\n]*)\"vurn\"" "\\1\"vurn ${PROJECT_VERSION}\"" _vurn_built
                       "${_vurn_text}")
  if(_vurn_built STREQUAL _vurn_text)
    message(FATAL_ERROR "${_vurn_source}: its .TH line names no \"vurn\" for the version")
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/man/${_vurn_page}.1 CONTENT "${_vurn_built}" @ONLY)
endforeach()

macro(vurn_package)
  install(TARGETS vurn vurn-cardfile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/man/vurn.1 ${PROJECT_BINARY_DIR}/man/vurn-cardfile.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vurn-cardfile.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME vurn-cardfile)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vurn.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME vurn)
  install(FILES ${PROJECT_SOURCE_DIR}/data/1948-bowman.csv DESTINATION ${CMAKE_INSTALL_DATADIR}/vurn)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/USING.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.md)
endmacro()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vurn_package)
