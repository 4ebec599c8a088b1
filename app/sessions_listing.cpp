/*
 * Reads a disc session by session into trees of plain values and sorts them for display. For each
 * session ReadDiscListing clears the project and imports into the burner's root directory;
 * CopyDirectory then copies the records before the next round clears them, and SortItems orders
 * the copy.
 */
#include "sessions_listing.h"

#include <QCollator>
#include <algorithm>
#include <unordered_map>

#include "os/datetime.h"

namespace {

QString ItemSourcePath(char letter, const TDEntry& dir, const std::string& name) {
  // The root's path is itself a backslash, so none is added: the root gives "C:\a.txt", while
  // "\DOCS" gives "C:\DOCS\a.txt".
  const std::string folder = dir.Path == "\\" ? "\\" : dir.Path + "\\";
  return QString(QChar(letter)) + ':' + QString::fromStdString(folder + name);
}

// Date texts in the user interface's short format. The files of one recording share a few
// dates, and formatting each anew would cost more than reading the disc.
class TDateTexts {
 public:
  const QString& Text(TDateTime value) {
    // Inserts only when the date is new, so each distinct value is formatted once. The returned
    // reference survives later insertions, as map elements do not move.
    auto [at, added] = Texts.try_emplace(value);
    if (added) at->second = DateTimeText(value);
    return at->second;
  }

 private:
  std::unordered_map<TDateTime, QString> Texts;
};

std::vector<TDiscItem> CopyDirectory(const TDEntry& dir, char letter, TDateTexts& dates) {
  std::vector<TDiscItem> items;
  for (const TFEntry* entry = dir.FirstChild; entry; entry = entry->Next) {
    TDiscItem& item = items.emplace_back();
    const std::string name = TZenloCDBurner::ShownName(entry->LongName);
    item.Text = QString::fromStdString(name);
    item.Folder = entry->Directory != nullptr;
    item.Path.Entry = *entry;
    item.Path.Entry.Directory = nullptr;
    item.Path.Entry.Next = nullptr;
    item.Path.SourcePath = ItemSourcePath(letter, dir, name);
    item.Path.Size = entry->Size;
    item.Path.DateText = dates.Text(entry->DateTime);
    if (entry->Directory) item.Children = CopyDirectory(*entry->Directory, letter, dates);
  }
  return items;
}

void SortTree(std::vector<TDiscItem>& items, const QCollator& collator) {
  struct Keyed {
    QCollatorSortKey key;
    TDiscItem* item;
  };
  // Holds each sort key, computed once instead of at every comparison, with a pointer into items;
  // items must therefore stay untouched until the sorted copy is complete.
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (TDiscItem& item : items) keyed.push_back({collator.sortKey(item.Text), &item});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.item->Folder != b.item->Folder) return a.item->Folder;
    return a.key.compare(b.key) < 0;
  });
  std::vector<TDiscItem> sorted;
  sorted.reserve(items.size());
  for (Keyed& k : keyed) sorted.push_back(std::move(*k.item));
  items = std::move(sorted);
  for (TDiscItem& item : items) SortTree(item.Children, collator);
}

}  // namespace

void SortItems(std::vector<TDiscItem>& Items) {
  QCollator collator(UiLocale());
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  SortTree(Items, collator);
}

TDiscListing ReadDiscListing(TZenloCDBurner& Burner, std::stop_token Stop) {
  TDiscListing listing;
  Burner.LoadEject(false);
  TDisc disc;
  Burner.GetDiscInfo(disc);
  // The early return leaves Ready false, which the page tells apart from a ready disc without
  // sessions.
  if (!disc.Ready || !UnitReady(Burner, 5000)) return listing;
  listing.Ready = true;
  const char letter = Burner.DeviceID.size() > 6 ? Burner.DeviceID[6] : '?';
  TDateTexts dates;
  const uint16_t count = Burner.GetSessionCount();
  for (uint16_t k = 1; k <= count && !Stop.stop_requested(); ++k) {
    TDiscSession& session = listing.Sessions.emplace_back();
    const auto number = static_cast<uint8_t>(k);
    // On failure the size stays 0 but the session remains listed, because the page numbers
    // sessions by their position.
    if (Burner.ReadTrackInformation(number)) session.TrackSize = Burner.TrackInformation.TrackSize;
    Burner.ClearProject(65535, 8191);
    if (Burner.ImportSession(number, Burner.RootDirectory))
      session.Items = CopyDirectory(*Burner.RootDirectory, letter, dates);
    SortItems(session.Items);
  }
  return listing;
}
