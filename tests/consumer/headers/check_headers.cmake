# Run by CTest after the build: installs the build folder's library into a
# prefix and compiles each installed header on its own against that prefix
# alone (the project beside this script).
#   cmake -DMARLEK_BUILD=<build folder> -DWORK=<scratch folder> -DGENERATOR=<generator>
#         -DCOMPILER=<c++> -P check_headers.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../../support/run_checked.cmake")

file(REMOVE_RECURSE "${WORK}")
run("${CMAKE_COMMAND}" --install "${MARLEK_BUILD}" --prefix "${WORK}/prefix")
run("${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}" -B "${WORK}/build" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DCMAKE_PREFIX_PATH=${WORK}/prefix")
run("${CMAKE_COMMAND}" --build "${WORK}/build")
