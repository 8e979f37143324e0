# The pending pairs of bench/run.sh from folder numbers: every step-th index of d000.. (deletes) and m000.. (moves
# into the folder's "out"), per of each (100 unless given), starting at step - 1; names=1 gives the sources as plain paths, one per line,
# names=0 the registry's strings.
BEGIN { if (per == "") per = 100 }
{
    for (i = step - 1; i < per; i += step) {
        if (names) {
            printf "C:\\bench\\pend\\%s\\d%03d.txt\nC:\\bench\\pend\\%s\\m%03d.txt\n", $1, i, $1, i
        } else {
            printf "\\??\\C:\\bench\\pend\\%s\\d%03d.txt\n\n", $1, i
            printf "\\??\\C:\\bench\\pend\\%s\\m%03d.txt\n\\??\\C:\\bench\\pend\\%s\\out\\m%03d.txt\n", $1, i, $1, i
        }
    }
}
