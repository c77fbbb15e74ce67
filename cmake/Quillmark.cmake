# qm_library(NAME [FOLDERS subfolders...] DEPS targets...): one library per source folder
# (with the subfolders named, each one service or one inner part of it); its dependencies
# are exactly the arrows between the layers.
function(qm_library name)
  cmake_parse_arguments(QM "" "" "FOLDERS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(folder ${QM_FOLDERS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${QM_DEPS} PRIVATE ${QM_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${QM_DEPS})  # a folder not yet filled
  endif()
endfunction()

# qm_test(NAME sources... DEPS targets... [TIMEOUT seconds]): a GoogleTest executable
# registered with CTest; each test may take TIMEOUT seconds (120 unless told).
function(qm_test name)
  cmake_parse_arguments(QM "" "TIMEOUT" "DEPS" ${ARGN})
  if(NOT QM_TIMEOUT)
    set(QM_TIMEOUT 120)
  endif()
  add_executable(${name} ${QM_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${QM_DEPS} qm_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # Parameter values stay out of test names: the cases are named already.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT ${QM_TIMEOUT})
endfunction()
