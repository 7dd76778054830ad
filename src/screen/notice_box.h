// A warning box over the current screen: a red title on the frame, a few
// lines of text, a tone. It stays until a key is pressed (the key is dropped)
// or its time is up, then the screen underneath comes back.
#pragma once
#include <initializer_list>
#include <string>

constexpr long noticeShownMs = 8000;

// Lines of at most 37 characters; at most six of them.
void showNotice(const std::string& title, std::initializer_list<std::string> lines, long shownMs = noticeShownMs);
