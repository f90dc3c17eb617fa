# Run by CTest after the build: installs the build folder's library into a
# prefix, builds this consumer against the installed package and runs it,
# and builds the README's C++ program with the README's CMakeLists.txt,
# both taken from the README's text alone; then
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

# The first block of the language in the README, without its fences.
function(readme_block language out)
  file(READ "${MARLEK_SOURCE}/README.md" text)
  string(FIND "${text}" "```${language}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "the README shows no ${language} block")
  endif()
  string(LENGTH "```${language}\n" fence)
  math(EXPR start "${start} + ${fence}")
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "```" end)
  string(SUBSTRING "${text}" 0 ${end} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The README shows a whole CMakeLists.txt, which configures as it stands.
readme_block(cmake project_file)
readme_block(cpp program)
file(WRITE "${WORK}/readme/CMakeLists.txt" "${project_file}")
file(WRITE "${WORK}/readme/main.cpp" "${program}")
run("${CMAKE_COMMAND}" -S "${WORK}/readme" -B "${WORK}/readme/build" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DCMAKE_PREFIX_PATH=${WORK}/prefix")
run("${CMAKE_COMMAND}" --build "${WORK}/readme/build")

run("${CMAKE_COMMAND}" -S "${consumer}" -B "${WORK}/subdirectory" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DMARLEK_SOURCE_DIR=${MARLEK_SOURCE}"
    -DCMAKE_DISABLE_FIND_PACKAGE_Python=ON -DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
