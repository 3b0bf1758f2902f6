# Test files of tests/ left out of the Windows build (whose tests run under wine), each with its reason.
# Tests that need Linux itself:
list(APPEND VANTOR_LINUX_ONLY_TESTS
  app/replay_system_calls_test.cpp       # counts system calls with strace
  app/report_run_test.cpp                # reads the monitor's output through a pseudo-terminal
  match/match_log_full_disk_test.cpp     # mounts a small file system in a namespace of its own
  match/match_log_test.cpp               # fork, FIFOs and file modes
  platform/output_files_test.cpp         # symbolic links, FIFOs, sticky folders and file owners
  platform/privileges_test.cpp           # root, users, groups and capabilities
  platform/terminal_test.cpp             # pseudo-terminals, job control and signals
  capture/capture_recording_test.cpp     # a file size limit (RLIMIT_FSIZE) and SIGXFSZ
  app/report_browser_test.cpp            # the machine's chromium loads the page
)
# Tests that wait for the Windows sides of their shared helpers (tests/location/tool_folder.h, the fake
# lookup tools, their runner and the program's folder; tests/probe/loopback_listener.h and the Winsock
# probe and scan):
list(APPEND VANTOR_LINUX_ONLY_TESTS
  capture/game_traffic_verdict_test.cpp
  location/data_freshness_test.cpp
  location/iparea_fetch_test.cpp
  location/iparea_operator_test.cpp
  location/iparea_real_data_test.cpp
  location/iparea_tools_test.cpp
  location/location_cache_test.cpp
  location/location_data_folder_test.cpp
  location/location_operator_test.cpp
  location/location_test.cpp
  location/lookup_tool_test.cpp
  location/opponent_locations_test.cpp
  match/announcement_test.cpp
  match/classifier_test.cpp
  match/match_end_test.cpp
  match/match_start_threads_test.cpp
  match/p2p_meter_test.cpp
  match/port_scan_test.cpp
  match/relay_meter_test.cpp
  match/server_monitor_test.cpp
  match/session_reset_test.cpp
  platform/executable_folder_test.cpp
  platform/run_tool_test.cpp
  probe/tcp_probe_test.cpp
)
# Tests in files that are built on Windows but need Linux (FIFOs, symbolic links): discovered with the
# label linux instead of their folder's, so that ctest under wine leaves them out by label.
set(VANTOR_LINUX_ONLY_TEST_NAMES_presentation
    "JsonEventsTest.OnlyARegularFileIsWritten:ReplaceFileTest.ThePageIsReplacedWholeAndOnlyAtARegularFile")
