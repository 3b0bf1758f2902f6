# The zip a Windows player unpacks and runs, made by `cpack -G ZIP` in build-windows:
#
#   VantorOpponent-<version>-windows-x64/
#     VantorOpponent.exe            the monitor (no DLL of the tool chain needed; Npcap for live capture)
#     iparea/iparea_*.exe           the location tools, found beside the program
#     fetch_location_data.ps1       fills the location data folder from npm
#     README.txt                    what a player does: install Npcap, unpack, run, where the log goes
#     events.md                     the fields of --json's events
#
# The location data (about 150 MB, updated monthly) is not in the zip: the fetch script puts it into
# %LOCALAPPDATA%\VantorOpponent (or %ProgramData%\VantorOpponent as an administrator).

install(TARGETS VantorOpponent RUNTIME DESTINATION .)
install(TARGETS iparea_Tallowen iparea_ipv6 iparea_Corvane iparea_asn RUNTIME DESTINATION iparea)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/fetch_location_data.ps1 DESTINATION .)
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
