# Helpers shared by every folder under src/: one folder is one library, and
# every tests/*Test.cpp in it is one test program.
#
# The libraries are static: a few model classes that low folders need live in
# folders that also hold editors built on the low folders (the widget set asks
# the project whether a clip is in use, the project shows a progress dialog),
# and only static libraries may depend on each other in a cycle. Nothing may
# rely on a static initialiser to register itself: the linker drops object
# files that nothing references, so registries are filled by explicit calls.

# kv_add_library(<target> [WIDGETS] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [EXCLUDE file ...])
# Builds every .cpp/.h in the calling folder (not tests/, not the EXCLUDE
# files) into <target>. WIDGETS marks a library of editors and views (it may
# use Qt Widgets); it changes nothing in the build.
function(kv_add_library target)
  cmake_parse_arguments(ARG "WIDGETS" "" "PUBLIC_DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB cpp_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM cpp_sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(cpp_sources)
    add_library(${target} STATIC ${cpp_sources} ${headers})
    # Headers are included by folder: #include "utils/XMLElement.h".
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    # Each folder's moc output is one object file holding every class of the
    # folder, so pulling one class in can pull in calls back into a folder
    # that the linker has already passed; repeating the cycle resolves them.
    set_property(TARGET ${target} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  else()
    # A folder that so far holds only value types in headers.
    add_library(${target} INTERFACE ${headers})
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_DEPS})
  endif()
endfunction()

# kv_add_tests(<library> [DEPS ...] [ENVIRONMENT ...])
# One test program per tests/*Test.cpp, named <library>_<file>.
function(kv_add_tests library)
  cmake_parse_arguments(ARG "" "" "DEPS;ENVIRONMENT" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  foreach(test_source ${tests})
    get_filename_component(test_name ${test_source} NAME_WE)
    set(exe ${library}_${test_name})
    add_executable(${exe} ${test_source} ${support})
    target_link_libraries(${exe} PRIVATE ${library} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      NO_PRETTY_VALUES
      TEST_PREFIX "${library}."
      PROPERTIES ENVIRONMENT "KV_TEST_DATA_DIR=${CMAKE_CURRENT_SOURCE_DIR}/tests/data;${ARG_ENVIRONMENT}")
  endforeach()
endfunction()
