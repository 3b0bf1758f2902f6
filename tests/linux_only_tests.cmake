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
# Tests whose lookup tools are shell scripts (ToolFolder::AddTool, RunShell), which Windows does not
# run as programs; what they show of the tool runner on Windows, run_tool_arguments_test shows with the
# recording tool:
list(APPEND VANTOR_LINUX_ONLY_TESTS
  location/iparea_fetch_test.cpp         # also runs the fetch script
  location/iparea_operator_test.cpp
  location/iparea_real_data_test.cpp
  location/iparea_tools_test.cpp
  location/location_operator_test.cpp
  location/lookup_tool_test.cpp
  location/opponent_locations_test.cpp
  match/announcement_test.cpp
  platform/run_tool_test.cpp
)
# Tests of POSIX calls themselves:
list(APPEND VANTOR_LINUX_ONLY_TESTS
  location/data_freshness_test.cpp       # fmemopen, timegm and gmtime_r build its fixtures
  probe/tcp_probe_test.cpp               # descriptor limits and a private network namespace
  match/port_scan_test.cpp               # scans a private network namespace's loopback
)
list(APPEND VANTOR_LINUX_ONLY_TESTS
  platform/executable_folder_test.cpp    # compares with /proc/self/exe
  serve/access_token_test.cpp            # file modes, owners and symbolic links
  serve/web_server_limits_test.cpp       # misbehaving clients on POSIX sockets
)
# Tests in files that are built on Windows but need Linux (FIFOs, symbolic links): discovered with the
# label linux instead of their folder's, so that ctest under wine leaves them out by label.
set(VANTOR_LINUX_ONLY_TEST_NAMES_presentation
    "JsonEventsTest.OnlyARegularFileIsWritten:ReplaceFileTest.ThePageIsReplacedWholeAndOnlyAtARegularFile")
# The server monitor's loop on the real clock, probing a loopback listener about once a second: under
# wine one of its Winsock waits has been seen to hang for good (twice in some ten runs), which no run on
# Linux has shown. The probe and scan themselves run under wine in tests/probe/port_scan_loopback_test.cpp
# and the other ServerMonitor tests.
# promtool, Prometheus's own check of the metrics text, is the Linux machine's.
set(VANTOR_LINUX_ONLY_TEST_NAMES_serve "MetricsTextTest.PromtoolAcceptsTheText")
set(VANTOR_LINUX_ONLY_TEST_NAMES_match "ServerMonitor.LiveRunAnnouncesTheLatencyAndDrawsADotPerProbe")
