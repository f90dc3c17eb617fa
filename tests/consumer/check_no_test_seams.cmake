# The core that is installed and that pip builds carries nothing of the
# tests' seams, which the tests' own core does: run with -DNM=, -DSHIPPED=
# (the archive users get) and -DTESTING= (the tests' archive), so that a
# seam that moved out of its namespace fails here rather than passing
# unseen.
function(seam_symbols archive out)
  execute_process(COMMAND "${NM}" -C "${archive}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not read ${archive}")
  endif()
  string(REGEX MATCHALL "[^\n]*test_seams::[^\n]*" found "${symbols}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

seam_symbols("${TESTING}" in_testing)
if(NOT in_testing)
  message(FATAL_ERROR "the tests' core shows no symbol of namespace test_seams: the check below would prove nothing")
endif()
seam_symbols("${SHIPPED}" in_shipped)
if(in_shipped)
  list(JOIN in_shipped "\n" lines)
  message(FATAL_ERROR "the shipped core carries the tests' seams:\n${lines}")
endif()
