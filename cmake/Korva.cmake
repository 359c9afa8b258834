# Helpers shared by every layer: one static library per layer, one test executable per feature.

set(KORVA_ROOT ${PROJECT_SOURCE_DIR})

function(korva_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(KORVA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # A unity build (CI's) compiles several sources as one: GCC then takes the included sources for headers
  # and flags the anonymous-namespace types they use, which is right for a source file.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# KORVA_SANITIZE: OFF, ON (AddressSanitizer with UndefinedBehaviorSanitizer) or thread (ThreadSanitizer).
if(KORVA_SANITIZE STREQUAL "thread")
  set(KORVA_SANITIZER_FLAGS -fsanitize=thread)
elseif(KORVA_SANITIZE)
  set(KORVA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()

function(korva_sanitize target)
  if(KORVA_SANITIZE)
    target_compile_options(${target} PRIVATE ${KORVA_SANITIZER_FLAGS} -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE ${KORVA_SANITIZER_FLAGS})
  endif()
endfunction()

# Qt's code generators run for a target only when its sources need them: moc where a source, or the header
# beside a source, declares Q_OBJECT, Q_GADGET or Q_NAMESPACE; uic where a source includes a "ui_" header
# or lists a .ui file. Most targets (nearly every test program) need neither, and each generator step costs
# a process start, a scan of every source and a compiler run for the predefined macros. The sources are
# read when CMake configures, which scripts/build.sh does before every build: a target's first Qt object
# class is found then.
function(korva_qt_generators target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(moc OFF)
  set(uic OFF)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
    if(path MATCHES "\\.ui$")
      set(uic ON)
      continue()
    endif()
    if(NOT path MATCHES "\\.(h|cpp)$" OR NOT EXISTS ${path})
      continue()
    endif()
    set(files ${path})
    if(path MATCHES "\\.cpp$")
      string(REGEX REPLACE "\\.cpp$" ".h" header ${path})
      if(EXISTS ${header})
        list(APPEND files ${header})
      endif()
    endif()
    foreach(file ${files})
      file(STRINGS ${file} hits REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)|^[ \t]*#[ \t]*include[ \t]*\"ui_")
      if(hits MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        set(moc ON)
      endif()
      if(hits MATCHES "ui_")
        set(uic ON)
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${moc} AUTOUIC ${uic})
  # Our sources include their moc output themselves, so the file moc leaves for the rest is empty: it
  # is compiled without the precompiled headers, which would cost more to load than it has to compile.
  if(moc)
    get_target_property(binary ${target} BINARY_DIR)
    set_source_files_properties(${binary}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# KORVA_PRECOMPILED_HEADERS (CI's builds and scripts/run.sh): the standard library, Qt and test framework
# headers nearly every source reads are compiled once per build, into one header for the libraries and one
# for the test programs, and every library and test program reuses them. Reading them costs several seconds
# of compiler time per source batch otherwise. Each header is made by a target of its own with the same
# flags as its users (GCC takes a precompiled header only then), and is included ahead of every source,
# so sources keep including what they use. Qt Test stays out: its headers change with the Qt modules a
# target links.
set(KORVA_PCH_LIBRARY_HEADERS
  <algorithm> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <deque> <functional> <map> <memory>
  <mutex> <optional> <string> <thread> <utility> <vector>
  <QtCore/QByteArray> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QList> <QtCore/QLoggingCategory>
  <QtCore/QObject> <QtCore/QPointer> <QtCore/QString> <QtCore/QTimer> <QtCore/QUrl>
  <QtGui/QColor> <QtGui/QImage> <QtGui/QMouseEvent> <QtGui/QPainter>
  <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QWidget>)
set(KORVA_PCH_TEST_HEADERS ${KORVA_PCH_LIBRARY_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

function(korva_add_precompiled_headers)
  if(NOT KORVA_PRECOMPILED_HEADERS)
    return()
  endif()
  # Macros defined on the command line when a header is made must be defined where it is used: the
  # makers take Qt Core alone (every user has it) and only the include folders of Qt Gui and Widgets,
  # whose QT_GUI_LIB / QT_WIDGETS_LIB some users lack.
  add_library(korva_pch_library STATIC ${KORVA_ROOT}/cmake/Empty.cpp)
  target_link_libraries(korva_pch_library PRIVATE Qt6::Core)
  set(makers korva_pch_library)
  if(BUILD_TESTING)
    add_executable(korva_pch_test ${KORVA_ROOT}/cmake/Empty.cpp)
    target_link_libraries(korva_pch_test PRIVATE Qt6::Core GTest::gtest GTest::gmock GTest::gtest_main)
    target_precompile_headers(korva_pch_test PRIVATE ${KORVA_PCH_TEST_HEADERS})
    list(APPEND makers korva_pch_test)
  endif()
  foreach(target ${makers})
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
                               $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
    korva_warnings(${target})
    korva_sanitize(${target})
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF EXCLUDE_FROM_ALL ON)
  endforeach()
  target_precompile_headers(korva_pch_library PRIVATE ${KORVA_PCH_LIBRARY_HEADERS})
endfunction()

# Libraries and test programs take their headers from one of the targets above.
function(korva_use_precompiled_headers target donor)
  if(NOT KORVA_PRECOMPILED_HEADERS)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
  # Should a target's flags ever part from the maker's, GCC says so and reads the headers as text.
  target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
endfunction()

# korva_library(NAME <target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Sources include each other by path from the project root: #include "platform/dispatch/Dispatch.h".
function(korva_library)
  cmake_parse_arguments(K "" "NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${K_NAME} STATIC ${K_SOURCES})
  target_include_directories(${K_NAME} PUBLIC ${KORVA_ROOT} ${KORVA_ROOT}/resources/ui)
  set_target_properties(${K_NAME} PROPERTIES AUTOUIC_SEARCH_PATHS ${KORVA_ROOT}/resources/ui)
  target_link_libraries(${K_NAME} PUBLIC ${K_PUBLIC_LIBS} PRIVATE ${K_PRIVATE_LIBS})
  korva_warnings(${K_NAME})
  korva_sanitize(${K_NAME})
  korva_qt_generators(${K_NAME})
  korva_use_precompiled_headers(${K_NAME} korva_pch_library)
endfunction()

# korva_test(NAME <target> SOURCES ... LIBS ... [NOGUI [WIDGETS] [THREADS]] [X11] [KEYRING] [WEBENGINE]
#            [PROGRAM] [TIMEOUT s] [COST s])
#   NOGUI     needs no display at all: also built and run under AddressSanitizer with
#             UndefinedBehaviorSanitizer (-DKORVA_SANITIZE=ON)
#   WIDGETS   with NOGUI: lays out and paints widgets offscreen; left out of the sanitizer builds, whose
#             purpose is the code that parses input and shares data across threads
#   THREADS   with NOGUI: drives work shared across threads; also built and run under ThreadSanitizer
#             (-DKORVA_SANITIZE=thread). Such a test starts child processes with korva::test::ChildProcess
#             (tests/support/ChildProcess.h), never QProcess: after one QProcess child ThreadSanitizer loses
#             track of the program's locks and reports races that are not there.
#   X11       runs on a private Xvfb display of its own (capture, hot keys, real windows)
#   KEYRING   runs inside a private D-Bus session with an unlocked Secret Service
#   WEBENGINE allows Qt WebEngine to run as root inside the test (never outside tests)
#   PROGRAM   drives the real program: built after it, with its path as KORVA_PROGRAM
#   TIMEOUT   seconds the plain build's test may take before it counts as hung (default 300; doubled in
#             the sanitizer builds)
#   COST      about how many seconds the test takes in its slowest build on two busy cores: ctest starts
#             the costliest tests first, so that a long one does not run on alone at the end of a run
#             (a fresh clone has no timings of earlier runs for ctest to go by)
# Every test gets private HOME and XDG folders (scripts/test-env.sh). The sanitizer builds leave tests out:
# set anything further on a test's target inside if(TARGET <name>).
function(korva_test)
  cmake_parse_arguments(K "NOGUI;WIDGETS;THREADS;X11;KEYRING;WEBENGINE;PROGRAM" "NAME;TIMEOUT;COST" "SOURCES;LIBS" ${ARGN})
  if(KORVA_SANITIZE AND (NOT K_NOGUI OR K_WIDGETS))
    return()
  endif()
  if(KORVA_SANITIZE STREQUAL "thread" AND NOT K_THREADS)
    return()
  endif()
  add_executable(${K_NAME} ${K_SOURCES})
  target_link_libraries(${K_NAME} PRIVATE ${K_LIBS} korva_test_support GTest::gtest GTest::gmock)
  target_include_directories(${K_NAME} PRIVATE ${KORVA_ROOT})
  korva_warnings(${K_NAME})
  korva_sanitize(${K_NAME})
  korva_qt_generators(${K_NAME})
  korva_use_precompiled_headers(${K_NAME} korva_pch_test)
  if(K_PROGRAM)
    target_compile_definitions(${K_NAME} PRIVATE KORVA_PROGRAM="$<TARGET_FILE:korva-capture>")
    add_dependencies(${K_NAME} korva-capture)
  endif()
  set(flags)
  if(K_X11)
    list(APPEND flags --x11)
  endif()
  if(K_KEYRING)
    list(APPEND flags --keyring)
  endif()
  if(K_WEBENGINE)
    list(APPEND flags --webengine)
  endif()
  add_test(NAME ${K_NAME} COMMAND ${KORVA_ROOT}/scripts/test-env.sh ${flags} -- $<TARGET_FILE:${K_NAME}>)
  if(NOT K_TIMEOUT)
    set(K_TIMEOUT 300)
  endif()
  # A limit only catches a test that hangs. The sanitizer builds run unoptimised and instrumented, several
  # times slower than the plain build the limits are set for, beside the next build's compiler: they get
  # twice the time.
  if(KORVA_SANITIZE)
    math(EXPR K_TIMEOUT "${K_TIMEOUT} * 2")
  endif()
  set_tests_properties(${K_NAME} PROPERTIES TIMEOUT ${K_TIMEOUT})
  if(K_COST)
    set_tests_properties(${K_NAME} PROPERTIES COST ${K_COST})
  endif()
  set_property(GLOBAL APPEND PROPERTY KORVA_ALL_TESTS ${K_NAME})
endfunction()

# korva_bench(NAME <target> SOURCES ... LIBS ...): a program under bench/ that prints its figures.
function(korva_bench)
  cmake_parse_arguments(K "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(KORVA_SANITIZE)
    return()
  endif()
  add_executable(${K_NAME} ${K_SOURCES})
  target_link_libraries(${K_NAME} PRIVATE ${K_LIBS})
  target_include_directories(${K_NAME} PRIVATE ${KORVA_ROOT})
  korva_warnings(${K_NAME})
  korva_qt_generators(${K_NAME})
endfunction()

function(korva_add_tree)
  foreach(top ${ARGN})
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${KORVA_ROOT}/${top}/CMakeLists.txt)
    list(SORT lists)
    foreach(list ${lists})
      get_filename_component(dir ${list} DIRECTORY)
      file(RELATIVE_PATH rel ${KORVA_ROOT} ${dir})
      add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/${rel})
    endforeach()
  endforeach()
endfunction()

# One target that builds every test, so a sanitizer build compiles only what its tests need.
function(korva_finish_sanitized_tests)
  get_property(tests GLOBAL PROPERTY KORVA_ALL_TESTS)
  add_custom_target(korva_tests)
  if(tests)
    add_dependencies(korva_tests ${tests})
  endif()
endfunction()
