/*
 * Supplies the two values that the shared error code leaves to the host: the errno of a full
 * quota, and the words of errors that only some hosts name. There is no logic here, only constants
 * read by openFailure, transferFailure and hostErrorText. The table is searched after the shared
 * one, so where EDEADLOCK is the same number as EDEADLK the shared entry answers. Each entry needs
 * its name defined by the host's errno header, or the file does not compile.
 */
#include "files/host_errors.hpp"

#include <cerrno>

namespace drvlib::files {

// A const at namespace scope is private to its file unless declared extern first; the header
// included above does that, and without it the other files would not link.
const int kQuotaExceeded = EDQUOT;

namespace {

// Linux's errors beyond the ones every host names, in the order of their
// numbers, with the GNU C library's words.
constexpr HostErrorWords kPosixOnlyErrorWords[] = {
    {ENOTBLK, "Block device required"},
    {EDEADLOCK, "Resource deadlock avoided"},
    {ECHRNG, "Channel number out of range"},
    {EL2NSYNC, "Level 2 not synchronized"},
    {EL3HLT, "Level 3 halted"},
    {EL3RST, "Level 3 reset"},
    {ELNRNG, "Link number out of range"},
    {EUNATCH, "Protocol driver not attached"},
    {ENOCSI, "No CSI structure available"},
    {EL2HLT, "Level 2 halted"},
    {EBADE, "Invalid exchange"},
    {EBADR, "Invalid request descriptor"},
    {EXFULL, "Exchange full"},
    {ENOANO, "No anode"},
    {EBADRQC, "Invalid request code"},
    {EBADSLT, "Invalid slot"},
    {EBFONT, "Bad font file format"},
    {ENONET, "Machine is not on the network"},
    {ENOPKG, "Package not installed"},
    {EREMOTE, "Object is remote"},
    {EADV, "Advertise error"},
    {ESRMNT, "Srmount error"},
    {ECOMM, "Communication error on send"},
    {EMULTIHOP, "Multihop attempted"},
    {EDOTDOT, "RFS specific error"},
    {ENOTUNIQ, "Name not unique on network"},
    {EBADFD, "File descriptor in bad state"},
    {EREMCHG, "Remote address changed"},
    {ELIBACC, "Can not access a needed shared library"},
    {ELIBBAD, "Accessing a corrupted shared library"},
    {ELIBSCN, ".lib section in a.out corrupted"},
    {ELIBMAX, "Attempting to link in too many shared libraries"},
    {ELIBEXEC, "Cannot exec a shared library directly"},
    {ERESTART, "Interrupted system call should be restarted"},
    {ESTRPIPE, "Streams pipe error"},
    {EUSERS, "Too many users"},
    {ESOCKTNOSUPPORT, "Socket type not supported"},
    {EPFNOSUPPORT, "Protocol family not supported"},
    {ESHUTDOWN, "Cannot send after transport endpoint shutdown"},
    {ETOOMANYREFS, "Too many references: cannot splice"},
    {EHOSTDOWN, "Host is down"},
    {ESTALE, "Stale file handle"},
    {EUCLEAN, "Structure needs cleaning"},
    {ENOTNAM, "Not a XENIX named type file"},
    {ENAVAIL, "No XENIX semaphores available"},
    {EISNAM, "Is a named type file"},
    {EREMOTEIO, "Remote I/O error"},
    {EDQUOT, "Disk quota exceeded"},
    {ENOMEDIUM, "No medium found"},
    {EMEDIUMTYPE, "Wrong medium type"},
    {ENOKEY, "Required key not available"},
    {EKEYEXPIRED, "Key has expired"},
    {EKEYREVOKED, "Key has been revoked"},
    {EKEYREJECTED, "Key was rejected by service"},
    {ERFKILL, "Operation not possible due to RF-kill"},
    {EHWPOISON, "Memory page has hardware error"},
};

}  // namespace

// Only this view is seen outside the file. It takes its length from the array, so a new row needs
// no count changed, and the array has static storage, so the view stays valid for the whole run.
const std::span<const HostErrorWords> kHostOnlyErrorWords{kPosixOnlyErrorWords};

}  // namespace drvlib::files
