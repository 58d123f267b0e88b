// SPDX-License-Identifier: Apache-2.0
#pragma once

// Ed25519 signatures of recipes, through OpenSSL's libcrypto: a line signs its recipe with its
// private key and installs only the public key on the stations, which then take no recipe but
// one it signed. The signature lies beside the recipe, in path + ".sig", its 64 raw bytes.

#include <QByteArray>
#include <QString>

inline constexpr int kEd25519SignatureSize = 64;

// Signs the recipe's bytes with the private key (PEM, as `openssl genpkey -algorithm ed25519`
// makes it) into sigPath, whole or not at all; false with *error.
bool SignRecipe(const QByteArray& bytes, const QString& sigPath, const QString& privateKeyPath,
                QString* error);

// Whether `bytes` carry a signature of the public key (PEM) in sigPath; false with *error: no
// signature, one of the wrong length, a key that is no Ed25519 key, or one that does not verify
// (the recipe altered since, or signed by another key).
bool VerifyRecipe(const QByteArray& bytes, const QString& sigPath, const QString& publicKeyPath,
                  QString* error);
