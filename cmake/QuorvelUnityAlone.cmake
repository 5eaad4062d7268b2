# Source files compiled alone in unity builds (cmake/QuorvelUnity.cmake): each defines a name at
# file scope that another file of its target defines too. `scripts/unity-check BUILD_DIR` lists
# them; paths from the top of the tree.
# Also here: the text helper's files. Their `using namespace TextAccessibilityShared` at file
# scope reaches every file after them in a group, and which files those are follows from the
# names of the target's files: a helper there named as one of the namespace's (`log`) clashes
# with it, or quietly loses to it in a call.
set(QUORVEL_UNITY_ALONE
  src/System/TextAccessibilityCaret.cpp
  src/System/TextAccessibilityHelper.cpp
  src/System/TextAccessibilitySelection.cpp
  src/System/TextAccessibilitySurrounding.cpp
)
