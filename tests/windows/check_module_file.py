#!/usr/bin/env python3
"""Checks the Windows module file as Windows and hosts read it: exactly the three VST3 exports,
no mingw runtime DLL to load, the version resource and the embedded manifest.

    check_module_file.py MODULE VENDOR PRODUCT VERSION
"""
import sys
import xml.etree.ElementTree as ElementTree

import pefile

RT_VERSION, RT_MANIFEST = 16, 24
US_ENGLISH = 0x0409


def main(path, vendor, product, version):
    pe = pefile.PE(path)
    problems = []

    def expect(condition, what):
        if not condition:
            problems.append(what)

    exports = sorted(symbol.name.decode() for symbol in pe.DIRECTORY_ENTRY_EXPORT.symbols if symbol.name)
    expect(exports == ['ExitDll', 'GetPluginFactory', 'InitDll'], 'exports are %s' % exports)

    imports = [entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT]
    runtime = [dll for dll in imports if dll.startswith(('libstdc++', 'libgcc', 'libwinpthread', 'libssp'))]
    expect(not runtime, 'imports mingw runtime DLLs %s' % runtime)

    # Resources: a version block and a manifest, both US English, and nothing else.
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                found.setdefault(kind.id, []).append((name.id, language.id, language.data.struct))
    expect(sorted(found) == [RT_VERSION, RT_MANIFEST], 'resource types are %s' % sorted(found))
    expect([(n, l) for n, l, _ in found.get(RT_VERSION, [])] == [(1, US_ENGLISH)], 'version resource %s' % found.get(RT_VERSION))
    expect([(n, l) for n, l, _ in found.get(RT_MANIFEST, [])] == [(2, US_ENGLISH)], 'manifest resource %s' % found.get(RT_MANIFEST))

    fixed = pe.VS_FIXEDFILEINFO[0]
    major, minor, patch = (int(part) for part in version.split('.'))
    packed = ((major << 16) | minor, patch << 16)
    expect((fixed.FileVersionMS, fixed.FileVersionLS) == packed, 'file version %x.%x' % (fixed.FileVersionMS, fixed.FileVersionLS))
    expect((fixed.ProductVersionMS, fixed.ProductVersionLS) == packed, 'product version')
    for field in ('FileFlagsMask', 'FileFlags', 'FileOS', 'FileType', 'FileSubtype'):
        expect(getattr(fixed, field) == 0, '%s is %#x' % (field, getattr(fixed, field)))

    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b'StringFileInfo':
            tables += [(table.LangID.decode(), {k.decode(): v.decode() for k, v in table.entries.items()}) for table in info.StringTable]
        elif info.Key == b'VarFileInfo':
            translations += [var.entry for var in info.Var]
    expected = {'CompanyName': vendor, 'FileDescription': product, 'FileVersion': version,
                'ProductName': product, 'ProductVersion': version}
    expect(tables == [('040904E4', expected)], 'string tables %s' % tables)
    expect(translations == [{b'Translation': '0x0409 0x04e4'}], 'translations %s' % translations)

    if RT_MANIFEST in found:
        entry = found[RT_MANIFEST][0][2]
        text = pe.get_data(entry.OffsetToData, entry.Size)
        root = ElementTree.fromstring(text)
        ns = {'v1': 'urn:schemas-microsoft-com:asm.v1', 'v3': 'urn:schemas-microsoft-com:asm.v3'}
        level = root.find('.//v3:requestedExecutionLevel', ns)
        expect(level is not None and level.get('level') == 'asInvoker' and level.get('uiAccess') == 'false',
               'execution level %s' % (level.attrib if level is not None else None))
        identity = root.find('.//v1:dependency/v1:dependentAssembly/v1:assemblyIdentity', ns)
        expect(identity is not None and identity.get('name') == 'Microsoft.Windows.Common-Controls'
               and identity.get('version') == '6.0.0.0' and identity.get('processorArchitecture') == '*'
               and identity.get('language') == '*' and identity.get('type') == 'win32',
               'common-controls dependency %s' % (identity.attrib if identity is not None else None))

    for problem in problems:
        print('module file: ' + problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:5]))
