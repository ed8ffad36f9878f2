# Tidies the description files that JUCE's LV2 helper writes into a bundle:
#   cmake -DBUNDLE=<Name.lv2> -P TidyLv2Bundle.cmake
# - JUCE writes an empty website or e-mail as "<>", which resolves to the bundle's own dsp.ttl:
#   hosts would show that file as the maker's homepage and address. Those statements go.
# - JUCE lists every program as an LV2 preset; the plug-in's single program has no name and
#   holds nothing, and would show as a blank entry in hosts' preset menus. Nameless presets go.
function(rewrite file find)
    file(READ "${file}" turtle)
    string(REGEX REPLACE "${find}" "" turtle "${turtle}")
    file(WRITE "${file}" "${turtle}")
endfunction()

rewrite("${BUNDLE}/dsp.ttl" "\t+[a-zA-Z]+:[a-zA-Z]+ <> ;\n")
rewrite("${BUNDLE}/manifest.ttl" "<[^>\n]+>\n\ta pset:Preset ;\n[^\n]*\n\trdfs:label \"\" ;\n[^\n]*\n\n?")

file(READ "${BUNDLE}/dsp.ttl" dsp)
file(READ "${BUNDLE}/manifest.ttl" manifest)
if(dsp MATCHES "<>" OR manifest MATCHES "rdfs:label \"\"")
    message(FATAL_ERROR "${BUNDLE}: JUCE's description files changed; update TidyLv2Bundle.cmake")
endif()
