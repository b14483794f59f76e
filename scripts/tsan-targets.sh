#!/usr/bin/env bash
# The test executables of the concurrent code that exist in a configured build
# folder (ThreadSanitizer builds only these). Work handed from a worker to the
# main thread goes through postToMainThread, whose queue ThreadSanitizer sees:
# a posted event's own hand-over is invisible to it, and in a full
# QApplication the event loop's frames are missing from its stacks, so no
# suppression could match there. The application tests are left out: nearly
# every case drives Qt's own hand-overs (the desktop portal's and desktop
# integration's QtDBus calls, QtGui's image threads behind the icons, the
# global QThreadPool's queue, the help server's blocking queued calls to its
# thread), and the process cases start the application built with
# ThreadSanitizer, whose reports of the same end its run.
#
# With --skip: the test cases of these executables that ThreadSanitizer does not
# run (a CTest pattern); they run in the other builds. The secret service,
# logind and notification-server tests drive QtDBus (the keyring item's label
# case reads the item over the same bus; the denied-permission
# case too: the unconnected bus it hands the notifier starts QtDBus's
# connection thread), whose connection thread
# shares each message's data with the caller through reference counts and
# locks inside Qt's uninstrumented code; ThreadSanitizer sees only the frees
# and copies at the ends of those hand-overs, mostly in unnamed Qt frames that
# no suppression can match. The text recognition test draws through QtGui's
# own worker threads, whose hand-overs are hidden from it the same way.
# The deep-nesting cases of the JSON reader and writers run single-threaded
# recursion hundreds of levels deep, where ThreadSanitizer copies the whole
# shadow stack at every allocation: minutes each, with nothing concurrent to
# check. The file nodes' race against a folder swapped for a link is a race in
# the file system, not in memory: its other thread shares one atomic flag, and
# its six thousand rounds of file work take over two minutes under
# ThreadSanitizer.
# Of the screens, their models, presenters, stores and queues run; the suites
# that build the screens' widgets do not: QtGui's raster engine splits every
# large fill (an icon drawn from its picture, the application's icon the
# settings' fixture sets, a painted panel) across Qt's own thread pool and
# waits on a semaphore, both futex-based inside Qt, so each drawing shows as a
# race between Qt's threads and the main thread in frames that have no names
# to suppress.
build_dir=${1:-build-tsan}
if [ "${2:-}" = "--skip" ]; then
  echo '^(store_tests\.(CredentialStore\.SecretServiceRoundTrip|SecretService\.LockedKeyringIsNotAMissingSecret)'\
'|ai_tests\.KeychainProviderConfigStore\.(RoundTripThroughTheSecretStore|TheKeyringManagerShowsWhatTheItemIsAndAnOldItemKeepsItsData)'\
'|triggers_tests\.SystemEventTrigger\.SleepWakeAndLockFromLogind'\
'|nodes_system_tests\.NotificationAction\.(PostsThroughTheNotificationServerAndOpensTheClickedTarget'\
'|AMissingOrSilentServerFailsTheNodePlainly|ANoticeThatIsNotForcedIsHeldBackWhileTheApplicationIsInFront'\
'|TheTestBusesStartNoInstalledService|ADeniedPermissionIsReportedAndNothingPosted)'\
'|vocabulary_tests\.(PayloadValue\.ParsingJSON|CappedJSONValue\.SameAsWritingTheWholeValue'\
'|JsonWriter\.NonFiniteAndTooDeepFail)'\
'|nodes_files_tests\.(SystemOCR\.RecognisesARenderedLineOfText|SwappedLinks\.NothingOutsideTheCheckedFolderChanges)'\
'|ui_library_tests\.(LibraryFixture|ViewFixture|HoldFixture|Screens|FlowDragPicture)\..*'\
'|ui_inspector_tests\.(DevicePickerTest|FieldScreensTest|InspectorScreens|PanelWidth)\..*'\
'|ui_menubar_tests\.(PopoverViewTest|StatusItemPopoverTest|TrayScreensTest)\..*'\
'|ui_builder_tests\.CapsuleTest\..*'\
'|ui_settings_tests\.(AIAgentsPaneTest|ExperimentalPaneTest|GeneralPaneTest|ProvidersPaneTest|ProvidersTest'\
'|SettingsHeroTest|SettingsScreensTest|SettingsViewTest|WebhooksPaneTest)\..*)$'
  exit 0
fi
found=()
for t in vocabulary_tests engine_tests store_tests nodes_files_tests nodes_logic_tests nodes_system_tests agent_tests \
         ai_tests triggers_tests mcp_tests ui_editor_tests ui_library_tests ui_inspector_tests ui_settings_tests \
         ui_menubar_tests ui_builder_tests; do
  if grep -q "build tests/$t:" "$build_dir/build.ninja" 2>/dev/null; then
    found+=("$t")
  fi
done
echo "${found[@]}"
