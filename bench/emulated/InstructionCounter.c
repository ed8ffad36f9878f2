/* A qemu-user plug-in that counts the guest instructions a program executes, printed when it
 * exits: "instructions: N". Built for the machine qemu runs on (not for the guest), against the
 * plug-in API header of Debian's qemu source package (scripts/arm64-speed.sh does both):
 *   qemu-aarch64 -plugin ./libinstructioncounter.so -d plugin ./program
 * Each translated block adds its length when it runs: a block left early counts whole, which
 * the counts of long loops such as the renderer's barely notice. */
#include <qemu-plugin.h>

#include <inttypes.h>
#include <stdio.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

static uint64_t executed;

static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb* block)
{
    (void) id;
    qemu_plugin_register_vcpu_tb_exec_inline(block, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns(block));
}

static void exited(qemu_plugin_id_t id, void* data)
{
    (void) id;
    (void) data;
    char line[64];
    snprintf(line, sizeof line, "instructions: %" PRIu64 "\n", executed);
    qemu_plugin_outs(line);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv)
{
    (void) info;
    (void) argc;
    (void) argv;
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, exited, NULL);
    return 0;
}
