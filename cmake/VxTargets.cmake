# Helpers shared by every folder. Sources are picked up by glob, so adding a
# file to a folder needs no edit here; re-run cmake (CONFIGURE_DEPENDS does it).

# vx_library(<name> DIRS <dir>... [QT <Qt targets>...] [DEPS <targets>...])
# A static library of every .cpp/.h in the given folders (relative to the
# calling CMakeLists). A library without sources yet becomes an INTERFACE one.
function(vx_library name)
  cmake_parse_arguments(A "" "" "DIRS;QT;DEPS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h
                                      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.qrc)
    list(APPEND srcs ${found})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_QT})
    target_precompile_headers(${name} PRIVATE <QtCore/QByteArray> <QtCore/QString> <QtCore/QList>
                              <QtCore/QObject> <vector> <memory> <functional>)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS} ${A_QT})
  endif()
endfunction()

# vx_tests(<label> DEPS <targets>...)
# One test program per *_test.cpp in the calling folder, each a ctest test
# labelled with the subsystem it belongs to.
# A program whose cases together run long is split into several ctest
# entries, each with a time-out of its own: set VX_SPLIT_<program> before the
# call to pairs of <part> "<gtest filter>"; <program>_<part> runs the cases of
# a filter, <program> itself every case no filter names (so a new case is
# never left out).
function(vx_tests label)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(base ${t} NAME_WE)
    set(exe ${label}_${base})
    add_executable(${exe} ${t})
    target_link_libraries(${exe} PRIVATE testsupport ${A_DEPS})
    set(names ${exe})
    set(parts ${VX_SPLIT_${exe}})
    set(named)
    if(parts)
      while(parts)
        list(POP_FRONT parts part filter)
        add_test(NAME ${exe}_${part} COMMAND ${exe} --gtest_filter=${filter})
        list(APPEND names ${exe}_${part})
        list(APPEND named ${filter})
      endwhile()
      list(JOIN named ":" named)
      add_test(NAME ${exe} COMMAND ${exe} --gtest_filter=*-${named})
    else()
      add_test(NAME ${exe} COMMAND ${exe})
    endif()
    set_tests_properties(${names} PROPERTIES LABELS ${label} TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VX_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;VX_BUILD=${PROJECT_BINARY_DIR}")
  endforeach()
endfunction()
