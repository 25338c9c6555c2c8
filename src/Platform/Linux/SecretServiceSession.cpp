/*
 * Agrees on a key with the Secret Service over D-Bus and uses it to encrypt and decrypt secrets.
 * open() sends a fresh public value, checks the one that comes back, and derives the AES key both
 * sides share. seal() and unseal() then work locally with that key and make no bus call. The
 * session's path goes with each secret so the service knows which key applies, and the object must
 * therefore outlive the calls that name it: its destructor closes the session.
 */
#include "SecretServiceSession.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QMessageAuthenticationCode>
#include <gcrypt.h>

#include <mutex>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
// Sent to the service in OpenSession; the group, the key derivation, the cipher and the padding
// below all have to match this name.
const QString kAlgorithm = QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7");

// The IETF 1024-bit MODP group (RFC 2409, group 2), generator 2: the group the algorithm names.
constexpr const char *kPrimeHex = "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22"
                                  "514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6"
                                  "F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381"
                                  "FFFFFFFFFFFFFFFF";
constexpr int kPrimeBytes = 128;
// The AES block, the CBC IV and the AES-128 key are all 16 bytes long, so this one constant serves
// for all three.
constexpr int kBlock = 16;

void initialiseOnce()
{
    // Threads may open sessions at the same time; call_once makes the later ones wait until the
    // setup is done.
    static std::once_flag once;
    std::call_once(once, [] {
        // Another library of the process may have set the library up already.
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            // libgcrypt requires this call before its other functions; it also initialises the
            // library's subsystems.
            gcry_check_version(nullptr);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
    });
}

// Owns an MPI.
struct Mpi
{
    gcry_mpi_t value = nullptr;
    explicit Mpi(gcry_mpi_t v = nullptr) : value(v) {}
    // Releasing a null MPI does nothing, so an empty Mpi needs no special case.
    ~Mpi() { gcry_mpi_release(value); }
    Mpi(const Mpi &) = delete;
    Mpi &operator=(const Mpi &) = delete;
};

// Read as unsigned, so a leading byte of 0x80 or more does not make the number negative. Bytes
// that cannot be read give an Mpi whose value is null, which the caller has to test.
Mpi fromBytes(const QByteArray &bytes)
{
    gcry_mpi_t value = nullptr;
    if (gcry_mpi_scan(&value, GCRYMPI_FMT_USG, bytes.constData(), size_t(bytes.size()), nullptr) != 0)
        return Mpi();
    return Mpi(value);
}

// Big-endian, left-padded with zeros to width bytes when width is given.
QByteArray toBytes(gcry_mpi_t value, int width = 0)
{
    const size_t bits = gcry_mpi_get_nbits(value);
    const int length = int((bits + 7) / 8);
    // The number is printed at the end of a zeroed buffer. With width 128, a 1010-bit value takes
    // (1010 + 7) / 8 = 127 bytes and is written at offset 1, behind one zero byte.
    QByteArray out(qMax(length, width), '\0');
    size_t written = 0;
    if (gcry_mpi_print(GCRYMPI_FMT_USG, reinterpret_cast<unsigned char *>(out.data()) + (out.size() - length),
                       size_t(length), &written, value)
        != 0)
        return {};
    return out;
}

// HKDF-SHA256 without salt or info, cut to one AES-128 key.
QByteArray derivedKey(const QByteArray &shared)
{
    // Extract step: a missing salt counts as 32 zero bytes, the SHA-256 length, and is the HMAC
    // key here. The expand step below needs a single round, since its 32 bytes already cover the
    // 16 wanted.
    const QByteArray prk =
        QMessageAuthenticationCode::hash(shared, QByteArray(32, '\0'), QCryptographicHash::Sha256);
    return QMessageAuthenticationCode::hash(QByteArray(1, '\x01'), prk, QCryptographicHash::Sha256).left(kBlock);
}

// An AES-128-CBC handle for one message. Any failure while setting it up leaves handle null, which
// callers test before use.
struct Cipher
{
    gcry_cipher_hd_t handle = nullptr;
    Cipher(const QByteArray &key, const QByteArray &iv)
    {
        if (gcry_cipher_open(&handle, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, 0) != 0) {
            handle = nullptr;
            return;
        }
        if (gcry_cipher_setkey(handle, key.constData(), size_t(key.size())) != 0
            || gcry_cipher_setiv(handle, iv.constData(), size_t(iv.size())) != 0) {
            gcry_cipher_close(handle);
            handle = nullptr;
        }
    }
    ~Cipher() { gcry_cipher_close(handle); }
    Cipher(const Cipher &) = delete;
    Cipher &operator=(const Cipher &) = delete;
};

} // namespace

std::optional<SecretServiceSession> SecretServiceSession::open(const QDBusConnection &bus, QString *error)
{
    initialiseOnce();
    Mpi prime;
    if (gcry_mpi_scan(&prime.value, GCRYMPI_FMT_HEX, kPrimeHex, 0, nullptr) != 0)
        return std::nullopt;
    Mpi priv(gcry_mpi_new(1024));
    gcry_mpi_randomize(priv.value, 1024, GCRY_STRONG_RANDOM);
    gcry_mpi_clear_highbit(priv.value, 1023); // below the prime
    // Public value: 2 to the power of the private number, modulo the prime.
    Mpi generator(gcry_mpi_set_ui(nullptr, 2));
    Mpi mine(gcry_mpi_new(1024));
    gcry_mpi_powm(mine.value, generator.value, priv.value, prime.value);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface,
                                                       QStringLiteral("OpenSession"));
    call << kAlgorithm << QVariant::fromValue(QDBusVariant(toBytes(mine.value)));
    const QDBusMessage reply = bus.call(call);
    // A good reply has two arguments: the service's public value, wrapped in a variant, and the
    // new session's path.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        if (error)
            *error = reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
        return std::nullopt;
    }
    const QByteArray theirs = qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant().toByteArray();
    const QDBusObjectPath path = qvariant_cast<QDBusObjectPath>(reply.arguments().at(1));
    // A peer key of 0, 1 or p-1 would make the shared secret guessable.
    Mpi peer = fromBytes(theirs);
    Mpi upper(gcry_mpi_new(1024));
    gcry_mpi_sub_ui(upper.value, prime.value, 1);
    // Made before the peer's key is checked, so that the early return below also closes the
    // session the service has just opened.
    SecretServiceSession session(bus, path, {});
    // Accepts 2 to p-2. The null test comes first because the comparisons need a number.
    if (!peer.value || gcry_mpi_cmp_ui(peer.value, 1) <= 0 || gcry_mpi_cmp(peer.value, upper.value) >= 0) {
        if (error)
            *error = QStringLiteral("the service's public key is out of range");
        return std::nullopt;
    }
    Mpi shared(gcry_mpi_new(1024));
    gcry_mpi_powm(shared.value, peer.value, priv.value, prime.value);
    // Padded to the full 128 bytes because both sides hash these bytes: without the leading zeros,
    // about one session in 256 would end up with a different key.
    QByteArray sharedBytes = toBytes(shared.value, kPrimeBytes);
    session.m_key = derivedKey(sharedBytes);
    sharedBytes.fill('\0');
    return session;
}

SecretServiceSession::SecretServiceSession(QDBusConnection bus, QDBusObjectPath path, QByteArray key)
    : m_bus(std::move(bus)), m_path(std::move(path)), m_key(std::move(key))
{
}

// Takes the path away from the source, whose destructor then sends no Close; otherwise returning
// the session from open() would end it at once. The source's key is emptied too, so seal() and
// unseal() on it return nothing.
SecretServiceSession::SecretServiceSession(SecretServiceSession &&other) noexcept
    : m_bus(other.m_bus), m_path(std::exchange(other.m_path, {})), m_key(std::exchange(other.m_key, {}))
{
}

SecretServiceSession::~SecretServiceSession()
{
    // Overwritten before the buffer is given up, and ahead of the early return so that it happens
    // in either case.
    m_key.fill('\0');
    if (m_path.path().isEmpty() || m_path.path() == QLatin1String("/"))
        return;
    // The service also drops a session when its client leaves the bus; closing it is only tidier.
    m_bus.call(QDBusMessage::createMethodCall(kService, m_path.path(), QStringLiteral("org.freedesktop.Secret.Session"),
                                              QStringLiteral("Close")),
               QDBus::NoBlock);
}

std::optional<SecretServiceSession::Sealed> SecretServiceSession::seal(const QByteArray &plain) const
{
    if (m_key.size() != kBlock)
        return std::nullopt;
    QByteArray iv(kBlock, '\0');
    gcry_randomize(iv.data(), size_t(iv.size()), GCRY_STRONG_RANDOM);
    // Always 1 to 16, so there is padding to remove in every case: 20 bytes get 12 more, while 16
    // bytes get a whole extra block and become 32.
    const int pad = kBlock - int(plain.size() % kBlock);
    QByteArray value = plain + QByteArray(pad, char(pad));
    Cipher cipher(m_key, iv);
    // With a null input libgcrypt encrypts in place, so value turns from padded text into
    // ciphertext.
    if (!cipher.handle || gcry_cipher_encrypt(cipher.handle, value.data(), size_t(value.size()), nullptr, 0) != 0)
        return std::nullopt;
    return Sealed{iv, value};
}

std::optional<QByteArray> SecretServiceSession::unseal(const QByteArray &iv, const QByteArray &value) const
{
    // Sealed data has at least one block, even for an empty secret. Refusing an empty value here
    // also keeps back() below valid.
    if (m_key.size() != kBlock || iv.size() != kBlock || value.isEmpty() || value.size() % kBlock != 0)
        return std::nullopt;
    QByteArray plain = value;
    Cipher cipher(m_key, iv);
    if (!cipher.handle || gcry_cipher_decrypt(cipher.handle, plain.data(), size_t(plain.size()), nullptr, 0) != 0)
        return std::nullopt;
    // Read as unsigned, so that a byte above 127 fails the range check as a large number instead
    // of turning negative.
    const int pad = quint8(plain.back());
    if (pad < 1 || pad > kBlock)
        return std::nullopt;
    for (qsizetype i = plain.size() - pad; i < plain.size(); ++i)
        if (quint8(plain.at(i)) != pad)
            return std::nullopt;
    plain.chop(pad);
    return plain;
}
