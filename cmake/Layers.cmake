# velmora_layer(TARGET FOLDER [INTERFACE]): the library of one folder of the
# core. It sees its own headers and those of the layers it links, and no
# others: each layer's include folder holds only a link to its own source
# folder, so an include that runs back up a layer fails to build.
function(velmora_layer target folder)
  set(include_root "${PROJECT_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${include_root}")
  if(NOT EXISTS "${include_root}/${folder}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${include_root}/${folder}" SYMBOLIC)
  endif()
  if("INTERFACE" IN_LIST ARGN)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${include_root}")
  else()
    add_library(${target} STATIC)
    target_include_directories(${target} PUBLIC "${include_root}")
    velmora_warnings(${target})
  endif()
endfunction()
