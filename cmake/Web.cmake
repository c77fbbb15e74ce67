# The browser build: the same engine and tracker compiled to WebAssembly with Debian's
# emscripten, against the libraries scripts/web-deps builds from Debian's sources.
set(QM_WEB_PREFIX "" CACHE PATH "the folder scripts/web-deps prints")
if(NOT EXISTS "${QM_WEB_PREFIX}/lib/cmake/opencv4")
  message(FATAL_ERROR "QM_WEB_PREFIX must name the folder scripts/web-deps prints")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH "${QM_WEB_PREFIX}")
find_package(OpenCV REQUIRED COMPONENTS core imgproc features2d calib3d video
             PATHS "${QM_WEB_PREFIX}/lib/cmake/opencv4" NO_DEFAULT_PATH)
find_package(benchmark REQUIRED PATHS "${QM_WEB_PREFIX}/lib/cmake/benchmark" NO_DEFAULT_PATH)
find_package(GTest REQUIRED PATHS "${QM_WEB_PREFIX}/lib/cmake/GTest" NO_DEFAULT_PATH)

# Debian's header-only libraries, seen through a folder of links so that nothing else of
# the machine's /usr/include reaches the WebAssembly compiler.
set(qm_web_headers "${PROJECT_BINARY_DIR}/debian-headers")
file(MAKE_DIRECTORY "${qm_web_headers}")
foreach(dir glm nlohmann stb tiny_gltf.h)
  if(NOT EXISTS "${qm_web_headers}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${qm_web_headers}/${dir}" SYMBOLIC)
  endif()
endforeach()
add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE "${qm_web_headers}")
# Debian builds tinygltf as a library for the desktop; here one source of ours holds its
# implementation. The package reader decodes textures through the platform's pictures
# (its own image loader) and writes no files, so tinygltf's stb image code stays out.
set(qm_tinygltf_source "${PROJECT_BINARY_DIR}/tinygltf/tiny_gltf.cpp")
file(CONFIGURE OUTPUT "${qm_tinygltf_source}" CONTENT "#define TINYGLTF_IMPLEMENTATION\n#include <tiny_gltf.h>\n")
add_library(qm_tinygltf STATIC "${qm_tinygltf_source}")
target_include_directories(qm_tinygltf SYSTEM PUBLIC "${qm_web_headers}")
target_compile_definitions(qm_tinygltf PUBLIC TINYGLTF_NO_STB_IMAGE TINYGLTF_NO_STB_IMAGE_WRITE)
add_library(TinyGLTF::TinyGLTF ALIAS qm_tinygltf)
add_library(qm_stb INTERFACE IMPORTED)
target_include_directories(qm_stb SYSTEM INTERFACE "${qm_web_headers}/stb")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${qm_web_headers}")

# Programs under Node have the host's files in reach (the benchmarks read pictures), and
# are compiled at load, not fetched: Node's fetch does not read files. Programs of a page
# set the web environment on their own targets.
set(QM_WEB_NODE_LINK_OPTIONS -sALLOW_MEMORY_GROWTH=1 -sNODERAWFS=1 -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0)
# emcc's linker runs Node scripts that need Debian's node-acorn: every link sees it, however
# the build was started.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")
# Coroutines hand over by tail calls (symmetric transfer).
add_compile_options(-msimd128 -mtail-call)
add_link_options(-mtail-call)

# libsodium (the admin password) as scripts/web-deps installed it.
set(ENV{PKG_CONFIG_LIBDIR} "${QM_WEB_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
find_package(PkgConfig REQUIRED)

include(cmake/Quillmark.cmake)
# The engine, the interfaces, the tracker, the compositor, the services written once and
# every subsystem, unchanged, then the browser's platform in place of the desktop's. This
# OpenCV has no FreeType: the compositor's letters come from the canvas.
foreach(dir engine platform vision render services catalogue cache tracking content categories capture shell
        browser app/scenes)
  add_subdirectory(src/${dir})
endforeach()
# The viewer's page: its program and the site folder scripts/web serves.
add_subdirectory(src/app/web)

# The benchmarks, built only when asked for (scripts/web-bench does). The tracker benchmark,
# the same program as the desktop's, for figures side by side: under
# Node in bench/, and as a page in bench-page/ (bench.html runs it; bench/web/page_bench.py
# runs that in headless Chromium; the page ends its runtime so that it can say it is done).
# Its real photographs and street video need codecs this OpenCV does not have: those cases
# say so and are skipped (bench/RealScenes.h).
add_library(qm_bench_baselines STATIC EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/baselines/TextbookDetector.cpp
            ${PROJECT_SOURCE_DIR}/bench/baselines/OpenCvThreads.cpp)
target_include_directories(qm_bench_baselines PUBLIC ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(qm_bench_baselines PUBLIC qm_engine qm_vision PRIVATE opencv_core opencv_features2d opencv_calib3d opencv_imgproc)
add_library(qm_tracker_bench_objects OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/tracker_bench.cpp)
target_link_libraries(qm_tracker_bench_objects PRIVATE qm_vision qm_synthetic qm_bench_baselines benchmark::benchmark)
add_executable(tracker_bench EXCLUDE_FROM_ALL $<TARGET_OBJECTS:qm_tracker_bench_objects>)
target_link_libraries(tracker_bench PRIVATE qm_vision qm_synthetic qm_bench_baselines benchmark::benchmark)
target_link_options(tracker_bench PRIVATE ${QM_WEB_NODE_LINK_OPTIONS})
set_target_properties(tracker_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench SUFFIX ".js")
set(qm_bench_page ${PROJECT_BINARY_DIR}/bench-page)
configure_file(${PROJECT_SOURCE_DIR}/bench/web/bench.html ${qm_bench_page}/bench.html COPYONLY)
add_executable(tracker_bench_page EXCLUDE_FROM_ALL $<TARGET_OBJECTS:qm_tracker_bench_objects>)
target_link_libraries(tracker_bench_page PRIVATE qm_vision qm_synthetic qm_bench_baselines benchmark::benchmark)
target_link_options(tracker_bench_page PRIVATE -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
set_target_properties(tracker_bench_page PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${qm_bench_page}
                      OUTPUT_NAME tracker_bench SUFFIX ".js")
# The whole frame, tracked and composed, as a page on the browser's own device, files and
# pictures (bench/web/FrameServices.cpp), beside the desktop's run of the same program.
add_executable(frame_compose_bench_page EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/frame_compose_bench.cpp
               ${PROJECT_SOURCE_DIR}/bench/web/FrameServices.cpp ${PROJECT_SOURCE_DIR}/tests/support/FrameDriver.cpp)
target_include_directories(frame_compose_bench_page PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(frame_compose_bench_page PRIVATE qm_vision qm_synthetic qm_render qm_browser qm_bench_baselines benchmark::benchmark)
target_link_options(frame_compose_bench_page PRIVATE -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
set_target_properties(frame_compose_bench_page PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${qm_bench_page}
                      OUTPUT_NAME frame_compose_bench SUFFIX ".js")

# The browser tests, run in headless Chromium against the native tree's loopback server.
enable_testing()
add_subdirectory(tests/web)
add_subdirectory(tests/web/journey)
