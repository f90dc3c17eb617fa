# Run by CTest after the build: installs the build folder's library into a
# prefix, builds this consumer against the installed package and runs it,
# and builds the C++ page's program (docs/cpp.md) with that page's
# CMakeLists.txt, both taken from the page's text alone; then
# configures the consumer with add_subdirectory of the sources, without
# Python (configured only, so that the core is not compiled once more).
#   cmake -DMARLEK_SOURCE=<sources> -DMARLEK_BUILD=<build folder>
#         -DWORK=<scratch folder> -DGENERATOR=<generator> -DCOMPILER=<c++> -P check_consumer.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake")

set(consumer "${MARLEK_SOURCE}/tests/consumer")
file(REMOVE_RECURSE "${WORK}")

run("${CMAKE_COMMAND}" --install "${MARLEK_BUILD}" --prefix "${WORK}/prefix")
run("${CMAKE_COMMAND}" -S "${consumer}" -B "${WORK}/installed" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DCMAKE_PREFIX_PATH=${WORK}/prefix")
run("${CMAKE_COMMAND}" --build "${WORK}/installed")
execute_process(COMMAND "${WORK}/installed/consumer" RESULT_VARIABLE result OUTPUT_VARIABLE output)
message(STATUS "${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the consumer failed (${result})")
endif()

# The first block of the language on the C++ page, without its fences.
function(page_block language out)
  file(READ "${MARLEK_SOURCE}/docs/cpp.md" text)
  string(FIND "${text}" "```${language}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "docs/cpp.md shows no ${language} block")
  endif()
  string(LENGTH "```${language}\n" fence)
  math(EXPR start "${start} + ${fence}")
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "```" end)
  string(SUBSTRING "${text}" 0 ${end} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The page shows a whole CMakeLists.txt, which configures as it stands.
page_block(cmake project_file)
page_block(cpp program)
file(WRITE "${WORK}/page/CMakeLists.txt" "${project_file}")
file(WRITE "${WORK}/page/main.cpp" "${program}")
run("${CMAKE_COMMAND}" -S "${WORK}/page" -B "${WORK}/page/build" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DCMAKE_PREFIX_PATH=${WORK}/prefix")
run("${CMAKE_COMMAND}" --build "${WORK}/page/build")

run("${CMAKE_COMMAND}" -S "${consumer}" -B "${WORK}/subdirectory" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DMARLEK_SOURCE_DIR=${MARLEK_SOURCE}"
    -DCMAKE_DISABLE_FIND_PACKAGE_Python=ON -DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
