/*
 * Keeps the card in step with engine::Notices. Start, Update and Dismiss all end in Show, which
 * rewraps the current notice only when it differs from shown_. Dismissing changes only the
 * notices, so the Show after it brings up the next one or hides the card.
 */
#include "screens/notice_box.h"

#include "platform/engine/input.h"
#include "platform/engine/notice.h"
#include "platform/engine/overlay.h"

void NoticeBox::Start() {
  Show();
}

void NoticeBox::Update() {
  // A screen of the overlay lies over the card: Escape is that screen's.
  if (engine::Input::GetBackDown() && engine::Notices::Current() != nullptr &&
      !engine::Overlay::TopScreenCanvas()) {
    // Taken before the dismissal: with the last notice gone, BackKey would no longer hold back
    // from the same press.
    engine::Input::TakeBackDown();
    engine::Notices::DismissCurrent();
  }
  Show();
}

void NoticeBox::Dismiss() {
  engine::Notices::DismissCurrent();
  Show();
}

void NoticeBox::Show() {
  const std::string* current = engine::Notices::Current();
  if (notice) notice->SetActive(current != nullptr);
  if (current == nullptr) {
    shown_.clear();
    return;
  }
  // Laid out only when the notice changes: no allocation in the frames between.
  if (*current == shown_) return;
  shown_ = *current;
  std::vector<std::string> wrapped = Wrap(shown_, lineLength, lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Rows past the wrapped text are blanked, or a longer earlier notice would show through.
    if (lines[i]) lines[i]->SetText(i < wrapped.size() ? wrapped[i] : std::string());
  }
}

std::vector<std::string> NoticeBox::Wrap(const std::string& text, std::size_t width,
                                         std::size_t max_lines) {
  std::vector<std::string> out;
  if (width == 0 || max_lines == 0) return out;
  std::string line;
  std::size_t i = 0;
  auto flush = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(std::move(line));
    line.clear();
  };
  while (i < text.size() && out.size() < max_lines) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string_view word(text.data() + i, end - i);
    // At width 10, "open the chest" breaks before "chest": "open the " is 9 with its space, and 9
    // + 5 is over 10.
    if (!line.empty() && line.size() + word.size() > width) flush();
    if (out.size() == max_lines) break;
    // A word longer than a line (a path) fills lines of its own.
    while (word.size() > width && out.size() < max_lines) {
      // The check above has already flushed line, so room is the full width and cannot underflow.
      std::size_t room = width - line.size();
      line.append(word.substr(0, room));
      word.remove_prefix(room);
      flush();
    }
    if (out.size() == max_lines) break;
    line.append(word);
    if (end < text.size()) line += ' ';
    i = end + 1;
  }
  if (!line.empty() && out.size() < max_lines) flush();
  // Cut short: the last line says so.
  if (out.size() == max_lines && i < text.size()) {
    // A word cut off leaves i at its start, so i still lies inside the text. At width 10 a full
    // line keeps 7 characters before the dots.
    std::string& last = out.back();
    if (last.size() + 3 > width) last.resize(width > 3 ? width - 3 : 0);
    while (!last.empty() && last.back() == ' ') last.pop_back();
    last += "...";
  }
  return out;
}

void NoticeBox::VisitFields(engine::FieldVisitor& v) const {
  const std::string* current = engine::Notices::Current();
  v("notice", notice)("text", current ? *current : std::string());
}
