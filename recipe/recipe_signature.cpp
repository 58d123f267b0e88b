// SPDX-License-Identifier: Apache-2.0
#include "recipe/recipe_signature.h"

#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// Deleters for std::unique_ptr, so each OpenSSL object is freed on every return path, including
// the early ones.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// Reads the whole file into *bytes. On failure it leaves *bytes untouched and sets *error to the
// path and Qt's reason, so callers only pass false on.
bool ReadAll(const QString& path, QByteArray* bytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// The Ed25519 key in a PEM file: the private one to sign with or the public one to verify.
Key ReadKey(const QString& path, bool isPrivate, QString* error) {
    QByteArray pem;
    if (!ReadAll(path, &pem, error)) {
        return nullptr;
    }
    // BIO_new_mem_buf reads from pem's buffer without copying it, so pem must outlive bio, as it
    // does in this scope.
    const std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    Key key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                      : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // A key that parses but is of another type is refused here too, so the code below can count on
    // Ed25519 and its 64-byte signature.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        *error = QStringLiteral("%1: not an Ed25519 %2 key in PEM form")
                     .arg(path, isPrivate ? QStringLiteral("private") : QStringLiteral("public"));
        return nullptr;
    }
    return key;
}

const unsigned char* Bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

}  // namespace

bool SignRecipe(const QByteArray& bytes, const QString& sigPath, const QString& privateKeyPath,
                QString* error) {
    const Key key = ReadKey(privateKeyPath, true, error);
    if (!key) {
        return false;
    }
    unsigned char signature[kEd25519SignatureSize];
    // The length goes in as the buffer's size and comes back as the number of bytes written.
    size_t length = sizeof signature;
    const Context context(EVP_MD_CTX_new());
    // Ed25519 in OpenSSL takes no digest (the null md) and signs in one shot with EVP_DigestSign,
    // with no Update calls. Any step returning other than 1 counts as a failure.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &length, Bytes(bytes),
                       static_cast<size_t>(bytes.size())) != 1) {
        *error = QStringLiteral("%1: the signature cannot be made").arg(sigPath);
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place of sigPath only on commit, so a
    // failed write leaves any earlier signature as it was.
    QSaveFile file(sigPath);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(signature), static_cast<qint64>(length)) !=
            static_cast<qint64>(length) ||
        !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool VerifyRecipe(const QByteArray& bytes, const QString& sigPath, const QString& publicKeyPath,
                  QString* error) {
    const Key key = ReadKey(publicKeyPath, false, error);
    if (!key) {
        return false;
    }
    // Checked apart from ReadAll, so a missing signature gets its own message rather than an open
    // error.
    if (!QFile::exists(sigPath)) {
        *error = QStringLiteral("%1: no signature, and one is required").arg(sigPath);
        return false;
    }
    QByteArray signature;
    if (!ReadAll(sigPath, &signature, error)) {
        return false;
    }
    // A wrong length is told apart from a bad signature before OpenSSL sees it. For example, a
    // 65-byte file with a trailing newline fails here.
    if (signature.size() != kEd25519SignatureSize) {
        *error = QStringLiteral("%1: %2 bytes, not the %3 of an Ed25519 signature")
                     .arg(sigPath)
                     .arg(signature.size())
                     .arg(kEd25519SignatureSize);
        return false;
    }
    const Context context(EVP_MD_CTX_new());
    // EVP_DigestVerify returns 1 only for a valid signature. A mismatch and an error both give the
    // same message.
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestVerify(context.get(), Bytes(signature), static_cast<size_t>(signature.size()),
                         Bytes(bytes), static_cast<size_t>(bytes.size())) != 1) {
        *error = QStringLiteral(
                     "%1: does not verify with %2: the recipe was changed after it "
                     "was signed, or another key signed it")
                     .arg(sigPath, publicKeyPath);
        return false;
    }
    return true;
}
