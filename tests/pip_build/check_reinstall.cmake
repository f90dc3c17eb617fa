# Run by CTest: configures the project twice as pip builds it, each time with
# the Boost headers in another folder that is gone afterwards (pip's build
# environments), and checks that the compile commands stay the same and the
# headers are not copied again: a re-install of an unchanged tree then has
# nothing to compile.
#   cmake -DMARLEK_SOURCE=<sources> -DBOOST=<folder of the Boost headers>
#         -DWORK=<scratch folder> -DGENERATOR=<generator> -DCOMPILER=<c++> -P check_reinstall.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake")

file(REMOVE_RECURSE "${WORK}")
set(marker "${WORK}/build/requirement-headers/boost/copied-once")
foreach(environment first second)
  file(MAKE_DIRECTORY "${WORK}/${environment}")
  file(CREATE_LINK "${BOOST}" "${WORK}/${environment}/include" SYMBOLIC)
  run("${CMAKE_COMMAND}" -S "${MARLEK_SOURCE}" -B "${WORK}/build" -G "${GENERATOR}"
      "-DCMAKE_CXX_COMPILER=${COMPILER}" -DSKBUILD=ON -DMARLEK_BUILD_PYTHON=OFF -DMARLEK_BUILD_TESTS=OFF
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "-DMARLEK_BOOST_INCLUDE_DIR=${WORK}/${environment}/include")
  file(READ "${WORK}/build/compile_commands.json" commands_${environment})
  file(REMOVE "${WORK}/${environment}/include")
  if(environment STREQUAL "first" AND IS_DIRECTORY "${WORK}/build/requirement-headers/boost")
    file(TOUCH "${marker}")
  endif()
endforeach()

if(NOT commands_first STREQUAL commands_second)
  message(FATAL_ERROR "the compile commands changed with the folder of the Boost headers")
endif()
if(NOT EXISTS "${marker}")
  message(FATAL_ERROR "the Boost headers were copied again for an unchanged version")
endif()
file(REMOVE_RECURSE "${WORK}")
