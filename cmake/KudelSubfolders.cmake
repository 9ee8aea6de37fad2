# kudel_add_subfolders(DIR): add_subdirectory for every folder directly in
# DIR that has a CMakeLists.txt of its own, so that a new folder of tests,
# tools or benchmarks needs no change to the file above it.
function(kudel_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true "${dir}/*")
  foreach(child ${children})
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()
