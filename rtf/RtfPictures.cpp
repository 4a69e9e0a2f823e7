// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures: \pict groups whose PNG or JPEG data becomes a run of its own.

#include "rtf/RtfParserState.h"

#include <utility>

namespace sealbook::rtf::detail {

// A picture is gathered in the single m_picture while m_inPicture is set, so a \pict met meanwhile
// never resets it. startPicture clears the state, the format and size words fill it in, and
// finishPicture moves the result into the document, where a run refers to it by index.
void Parser::pictureWord(Word word, Param p) {
    GroupState& s = state();
    switch (word) {
    case Word::Pict:
        if (s.dest == Dest::Text && !m_inPicture) {
            s.dest = Dest::Picture;
            startPicture();
        } else if (s.dest != Dest::Picture) {
            s.dest = Dest::Skip;
        }
        break;
    case Word::PngBlip:
    case Word::JpegBlip:
        if (s.dest == Dest::Picture) {
            m_picture.type = word == Word::PngBlip ? Picture::Type::Png : Picture::Type::Jpeg;
            m_pictureSupported = true;
        }
        break;
    case Word::OtherBlip:
        if (s.dest == Dest::Picture)
            m_pictureSupported = false;
        break;
    case Word::PicWidth:
        m_picture.width = p.clamped(0, kMaxPicturePixels);
        break;
    case Word::PicHeight:
        m_picture.height = p.clamped(0, kMaxPicturePixels);
        break;
    case Word::PicGoalWidth:
        m_picture.goalWidth = p.clamped(0, kMaxPictureTwips);
        break;
    case Word::PicGoalHeight:
        m_picture.goalHeight = p.clamped(0, kMaxPictureTwips);
        break;
    case Word::PicScaleX:
        // Without a number the scale is 100; a given 0 is raised to 1.
        m_picture.scaleX = p.given ? p.clamped(1, kMaxScale) : 100;
        break;
    case Word::PicScaleY:
        m_picture.scaleY = p.given ? p.clamped(1, kMaxScale) : 100;
        break;
    default:
        break;
    }
}

void Parser::startPicture() {
    m_inPicture = true;
    // Stays false until a PNG or JPEG word arrives, so a group that names neither adds nothing.
    m_pictureSupported = false;
    m_nibble = -1;
    // Also wipes sizes left by stray words, since those are stored whatever the destination.
    m_picture = {};
}

void Parser::finishPicture() {
    m_inPicture = false;
    if (!m_pictureSupported || m_picture.data.empty())
        return;
    // The group that held \pict is gone; the picture takes the surrounding text's format.
    const GroupState& s = state();
    Run run;
    run.format = s.format;
    run.link = s.link;
    // Taken before the push: with two pictures stored, the new one gets index 2.
    run.picture = static_cast<int>(m_doc.pictures.size());
    m_doc.pictures.push_back(std::move(m_picture));
    m_picture = {};
    // In hidden text the picture stays stored, but no run shows it.
    if (s.dest == Dest::Text && !s.hidden)
        m_paragraph.runs.push_back(std::move(run));
}

} // namespace sealbook::rtf::detail
