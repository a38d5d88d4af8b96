# One line per fuzz target: NAME builds NAME_fuzz.cpp in this folder, and its seed
# corpus is corpus/NAME. Read by fuzz/CMakeLists.txt (which builds the targets)
# and by the main build (which runs each over its corpus as a test).
tarnwick_fuzz_target(ini)
tarnwick_fuzz_target(quicklaunch)
tarnwick_fuzz_target(index)
tarnwick_fuzz_target(encoding)
tarnwick_fuzz_target(clipboard)
tarnwick_fuzz_target(trashinfo)
tarnwick_fuzz_target(media)
tarnwick_fuzz_target(openrequest)
tarnwick_fuzz_target(names)
