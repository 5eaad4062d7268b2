# Source files compiled alone in unity builds (cmake/QuorvelUnity.cmake): each defines a name at
# file scope that another file of its target defines too. `scripts/unity-check BUILD_DIR` lists
# them; paths from the top of the tree.
set(QUORVEL_UNITY_ALONE
)
