# korvane_embed_worker(TARGET): embeds the scan worker of this same build into TARGET as
# the Qt resource ":/EXE/101", which the program writes to disk before a scan.
function(korvane_embed_worker target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_worker_resource)
  set(qrc ${dir}/worker.qrc)
  set(cpp ${dir}/qrc_worker.cpp)
  file(GENERATE OUTPUT ${qrc} CONTENT
"<!DOCTYPE RCC><RCC version=\"1.0\">
<qresource prefix=\"/EXE\"><file alias=\"101\">$<TARGET_FILE:korvane-worker></file></qresource>
</RCC>
")
  add_custom_command(OUTPUT ${cpp}
    COMMAND Qt6::rcc --name korvane_worker_${target} --output ${cpp} ${qrc}
    DEPENDS ${qrc} korvane-worker
    COMMENT "Embedding the scan worker into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${cpp})
  add_dependencies(${target} korvane-worker)
endfunction()
