#pragma once

#include <QString>
#include <QStringList>

#include <expected>

// Scratch folders the application works in (archives being unpacked, pages
// being rendered) lie in the user's own cache folder ($XDG_CACHE_HOME,
// default ~/.cache), or in the test process's folder under the test flag:
// never at a fixed name in the shared temporary folder, where another user
// could plant a folder or a link first.

// The base: the user's cache folder, or the test folder under the test flag.
QString userCacheDirectory();

// The folder made of `components` below the base. Missing components are
// created owner-only (0700); every component must be a real folder (not a
// link) owned by this user, else the reason is returned.
std::expected<QString, QString> privateScratchFolder(const QStringList& components);
