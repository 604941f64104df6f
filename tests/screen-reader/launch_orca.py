#!/usr/bin/python3
# Orca, started as /usr/bin/orca starts it, but for a desktop of the harness's own:
#   launch_orca.py DEBUG_LOG PREFERENCES_FOLDER
# - The debug log is line-buffered, so that each line can be read the moment Orca logs it
#   (Orca's own file is block-buffered and is often only complete once Orca has exited).
# - No check for other Orcas of this user: that check is meant for one desktop, and every run
#   of the harness has a desktop, buses and speech of its own, while other runs may be going on.
import sys

from orca import debug

debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w", buffering=1, encoding="utf-8")

from orca import orca  # noqa: E402 (after the log is set up, as Orca's own launcher does)

manager = orca.getSettingsManager()
if not manager:
    sys.exit("Orca has no settings manager")
manager.activate(sys.argv[2], {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
