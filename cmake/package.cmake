# Packaging: Debian's hardening flags for the optimised builds, the install
# rules (programs, manuals, completion, documents, the shipped set) and the
# Debian package that `make package` builds with CPack.
#
# Included once from the top-level CMakeLists.txt before the first target, so
# that the hardening flags reach every target; the install rules and CPack are
# set up at the end of the top-level directory, when the programs exist.

option(VURN_HARDEN "Build optimised builds with Debian's hardening flags (dpkg-buildflags)" ON)
set(VURN_PACKAGE_CONTACT "Vurn's Collection Software developers <developers@vurn.example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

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

# Debian wants its manuals and changelog compressed with gzip -9n (no name or
# time stamp inside, so the same page always gives the same bytes).
find_program(VURN_GZIP gzip REQUIRED)
function(vurn_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${VURN_GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}")
endfunction()

set(_vurn_compressed "")
foreach(_vurn_page vurn vurn-cardfile)
  vurn_gzip(${PROJECT_SOURCE_DIR}/man/${_vurn_page}.1 ${PROJECT_BINARY_DIR}/man/${_vurn_page}.1.gz)
  list(APPEND _vurn_compressed ${PROJECT_BINARY_DIR}/man/${_vurn_page}.1.gz)
endforeach()
vurn_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
list(APPEND _vurn_compressed ${PROJECT_BINARY_DIR}/doc/changelog.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man ${PROJECT_BINARY_DIR}/doc)
add_custom_target(vurn_compressed_docs ALL DEPENDS ${_vurn_compressed})

macro(vurn_package)
  install(TARGETS vurn vurn-cardfile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # What strip leaves of the compiler's marks: Debian ships binaries without
  # the .comment and .note sections.
  install(CODE "
    foreach(program vurn vurn-cardfile)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")
  install(FILES ${PROJECT_BINARY_DIR}/man/vurn.1.gz ${PROJECT_BINARY_DIR}/man/vurn-cardfile.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vurn-cardfile.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME vurn-cardfile)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vurn.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME vurn)
  install(FILES ${PROJECT_SOURCE_DIR}/data/1948-bowman.csv DESTINATION ${CMAKE_INSTALL_DATADIR}/vurn)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/USING.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.md)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/RELIABILITY.md ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME vurn)
  set(CPACK_PACKAGE_CONTACT "${VURN_PACKAGE_CONTACT}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep a collection of the 1948 Bowman baseball-card set")
  # One line of the control file each; an empty line parts the paragraphs.
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Vurn's Collection Software is a character-screen program for a collector"
    "of the 1948 Bowman set. It keeps one record per card in a card file: the"
    "number and suffix, the player's names, special codes, buying and selling"
    "prices from a price guide, and the copies held and wanted."
    ""
    "It looks up a card and changes the copies held and wanted, and it prints"
    "what the collection is worth, a shopping list of the copies still wanted,"
    "and listings of the set by number, by last name or by special code."
    ""
    "The tool vurn-cardfile loads, dumps, checks and reprices card files. The"
    "48 cards of the set come with the package, with illustrative prices.")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_STRIP_FILES ON)
  # The runtime libraries that the programs link, as Debian names them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  include(CPack)
endmacro()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vurn_package)
