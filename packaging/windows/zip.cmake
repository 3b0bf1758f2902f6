# The zip a Windows player unpacks and runs, made by `cpack -G ZIP` in build-windows:
#
#   VantorOpponent-<version>-windows-x64/
#     VantorOpponent.exe            the monitor (no DLL of the tool chain needed; Npcap for live capture)
#     iparea/iparea_*.exe           the location tools, found beside the program
#     fetch_location_data.ps1       fills the location data folder from the npm registry
#     README.txt                    what a player does: install Npcap, unpack, run, where the log goes
#     events.md                     the fields of --json's events
#
# The location data (about 150 MB, updated monthly) is not in the zip: the fetch script puts it into
# %LOCALAPPDATA%\VantorOpponent (or %ProgramData%\VantorOpponent as an administrator).

install(TARGETS VantorOpponent RUNTIME DESTINATION .)
install(TARGETS iparea_Tallowen iparea_ipv6 iparea_Corvane iparea_asn RUNTIME DESTINATION iparea)
# The zip's fetch downloads from npm's own default registry, as the Linux fetch does (it gives npm none of
# the user's configuration). A Windows player has no npm to ask, so the address is asked of the build
# machine's npm, with no configuration file and no npm_config_* variable of the builder's, and written
# into the zip's copy of the script; no file of the source names it. Without npm here that copy names
# none, and asks the player for VANTOR_NPM_REGISTRY.
set(VANTOR_FETCH_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/fetch_location_data.ps1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VANTOR_FETCH_SCRIPT})
set(VANTOR_NPM_DEFAULT_REGISTRY "")
find_program(VANTOR_NPM npm)
if(VANTOR_NPM)
  set(npm_empty_config ${CMAKE_CURRENT_BINARY_DIR}/npm-empty-config)
  file(MAKE_DIRECTORY ${npm_empty_config})
  file(WRITE ${npm_empty_config}/user.npmrc "")
  file(WRITE ${npm_empty_config}/global.npmrc "")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=npm_config_registry --unset=NPM_CONFIG_REGISTRY --unset=npm_config_userconfig
            --unset=NPM_CONFIG_USERCONFIG --unset=npm_config_globalconfig --unset=NPM_CONFIG_GLOBALCONFIG
            ${VANTOR_NPM} config get registry --userconfig=${npm_empty_config}/user.npmrc
            --globalconfig=${npm_empty_config}/global.npmrc
    WORKING_DIRECTORY ${npm_empty_config}
    OUTPUT_VARIABLE npm_registry OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE npm_status)
  if(npm_status EQUAL 0 AND npm_registry MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/[A-Za-z0-9._/-]*$")
    set(VANTOR_NPM_DEFAULT_REGISTRY "${npm_registry}")
  endif()
endif()
if(VANTOR_NPM_DEFAULT_REGISTRY STREQUAL "")
  message(WARNING "npm gave no registry address: the zip's fetch_location_data.ps1 will ask for VANTOR_NPM_REGISTRY")
endif()
file(READ ${VANTOR_FETCH_SCRIPT} fetch_script)
string(REPLACE "@VANTOR_NPM_DEFAULT_REGISTRY@" "${VANTOR_NPM_DEFAULT_REGISTRY}" fetch_script "${fetch_script}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/fetch_location_data.ps1 "${fetch_script}")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/fetch_location_data.ps1 DESTINATION .)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/events.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME VantorOpponent)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME VantorOpponent-${PROJECT_VERSION}-windows-x64)
# One folder in the zip, so that unpacking it never scatters files into the player's Downloads.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
