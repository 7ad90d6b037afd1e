# korvane_add_gtest(NAME SOURCES... LIBS... [QT_EVENT_LOOP])
# A GoogleTest program whose cases CTest lists one by one. QT_EVENT_LOOP gives it a
# main() with a QCoreApplication, for tests of engines that run timers and sockets.
function(korvane_add_gtest name)
  cmake_parse_arguments(ARG "QT_EVENT_LOOP" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT_EVENT_LOOP)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} korvane_qt_gtest_main)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# korvane_add_window_test(NAME SOURCES... LIBS...)
# A Qt Test program for a window, run on the offscreen platform.
function(korvane_add_window_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
