# korvane_public_headers(TARGET)
# TARGET exports its own headers, the .h files among its sources, under their path from
# the source root ("monitor/engine/ping_session.h"), and nothing else: each target gets
# an include folder of its own holding links to just those headers. A file can then
# include only the headers of the targets it links, so an engine that includes a window
# header fails to compile instead of waiting for review.
function(korvane_public_headers target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.h$")
      get_filename_component(name ${source} NAME)
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      file(CREATE_LINK ${source} ${root}/${folder}/${name} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# korvane_test_headers(): the test and bench helpers ("tests/engine/fakes.h") for every
# program of the calling folder and below; they are not part of the product.
function(korvane_test_headers)
  set(root ${PROJECT_BINARY_DIR}/include/korvane_test_support)
  if(NOT EXISTS ${root}/tests)
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/tests ${root}/tests SYMBOLIC)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/bench ${root}/bench SYMBOLIC)
  endif()
  set_property(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY INCLUDE_DIRECTORIES ${root})
endfunction()
