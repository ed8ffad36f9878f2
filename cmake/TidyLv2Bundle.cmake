# Tidies the description files that JUCE's LV2 helper writes into a bundle:
#   cmake -DBUNDLE=<Name.lv2> -DMINOR_VERSION=<m> -DMICRO_VERSION=<n> -P TidyLv2Bundle.cmake
# - JUCE writes an empty website or e-mail as "<>", which resolves to the bundle's own dsp.ttl:
#   hosts would show that file as the maker's homepage and address. Those statements go.
# - JUCE lists every program as an LV2 preset; the plug-in's single program has no name and
#   holds nothing, and would show as a blank entry in hosts' preset menus. Nameless presets go.
# - JUCE writes no version: the plug-in's description in the manifest gets the project's minor
#   and micro version, which hosts compare without loading the rest.
# - Three statements that LV2's validator (lv2_validate) finds wrong: the maintainer and release
#   are properties of a doap:Project, which the plug-in is now also typed as; the UI lists
#   ui:noUserResize, a feature, among its extension data, and opts:interface, extension data,
#   among its optional features. Each goes where it belongs (the UI's features and extension
#   data keep the other entry).
function(rewrite file find)
    file(READ "${file}" turtle)
    string(REGEX REPLACE "${find}" "" turtle "${turtle}")
    file(WRITE "${file}" "${turtle}")
endfunction()

rewrite("${BUNDLE}/dsp.ttl" "\t+[a-zA-Z]+:[a-zA-Z]+ <> ;\n")
rewrite("${BUNDLE}/manifest.ttl" "<[^>\n]+>\n\ta pset:Preset ;\n[^\n]*\n\trdfs:label \"\" ;\n[^\n]*\n\n?")

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX REPLACE "\tlv2:mi[a-z]+Version [0-9]+ ;\n" "" manifest "${manifest}") # a second run changes nothing
string(REGEX REPLACE "(\ta lv2:Plugin ;\n\tlv2:binary <[^>]+> ;\n)"
       "\\1\tlv2:minorVersion ${MINOR_VERSION} ;\n\tlv2:microVersion ${MICRO_VERSION} ;\n" manifest "${manifest}")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")

file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REPLACE "\ta lv2:InstrumentPlugin ;\n" "\ta lv2:InstrumentPlugin , doap:Project ;\n" dsp "${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/ui.ttl" ui)
string(REPLACE "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;" "\t\topts:interface ,\n\t\tui:resize ;" ui "${ui}")
string(REPLACE "\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;" "\t\tui:noUserResize ,\n\t\topts:options ;" ui "${ui}")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")

file(READ "${BUNDLE}/manifest.ttl" manifest)
if(dsp MATCHES "<>" OR manifest MATCHES "rdfs:label \"\"" OR NOT manifest MATCHES "lv2:microVersion ${MICRO_VERSION} ;"
   OR NOT dsp MATCHES "doap:Project" OR NOT ui MATCHES "opts:interface ,\n\t\tui:resize ;" OR NOT ui MATCHES "ui:noUserResize ,\n\t\topts:options ;")
    message(FATAL_ERROR "${BUNDLE}: JUCE's description files changed; update TidyLv2Bundle.cmake")
endif()
