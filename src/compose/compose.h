// Border styles and the composition of every row of a bulletin. Pure: values
// in, texts out; writing the rows is the run's business.
#pragma once

#include "config/config.h"
#include "text/text.h"

struct BorderStyle {
    char horizontal;
    char vertical;
    char topLeft;
    char topTee;
    char topRight;
    char leftTee;
    char cross;
    char rightTee;
    char bottomLeft;
    char bottomTee;
    char bottomRight;
};

// The built-in styles 1-4 (double, single, double across, single down).
BorderStyle BuiltInStyle(int number);

// A row in its forms. Rows with a single form carry it in plain alone; mono is
// set only for the top border.
struct RowForms {
    Str255 plain;
    Str255 mono;
    Str255 color;
};

// AnsiAttr(backgroundColor * 16 + colour): the "attribute of" a colour.
Str255 AttributeOf(const BulletinConfig& config, int color);

RowForms TopBorder(const BorderStyle& style, const BulletinConfig& config);
RowForms TitleRow(const BorderStyle& style, const BulletinConfig& config,
                  const Str255& dateText, const Str255& timeText);
Str255 SeparatorRow(const BorderStyle& style);
RowForms BodyRow(const BorderStyle& style, const BulletinConfig& config, const Str255& line);
RowForms SysopRow(const BorderStyle& style, const BulletinConfig& config);
RowForms BoardRow(const BorderStyle& style, const BulletinConfig& config);
RowForms BottomBorder(const BorderStyle& style, const BulletinConfig& config);
RowForms BannerRow(const BorderStyle& style, const BulletinConfig& config);
Str255 UnderBannerRow(const BorderStyle& style);
RowForms ScrollStopLine(const BulletinConfig& config);

// "Placardsmith v1.1" with its blank as the hard space (character 255).
Str255 ProgramBanner();
