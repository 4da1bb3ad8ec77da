#include "geometry/editors/ParamEditors.h"

#include "geometry/ColourParam.h"
#include "geometry/EnumParam.h"
#include "geometry/FilenameParam.h"
#include "geometry/FloatParam.h"
#include "geometry/IntParam.h"
#include "geometry/Point2Param.h"
#include "geometry/Point3Param.h"
#include "geometry/StringParam.h"
#include "geometry/ToggleParam.h"
#include "geometry/editors/ColourParamEditor.h"
#include "geometry/editors/EnumParamEditor.h"
#include "geometry/editors/FilenameParamEditor.h"
#include "geometry/editors/FloatParamEditor.h"
#include "geometry/editors/IntParamEditor.h"
#include "geometry/editors/Point2ParamEditor.h"
#include "geometry/editors/Point3ParamEditor.h"
#include "geometry/editors/StringParamEditor.h"
#include "geometry/editors/ToggleParamEditor.h"

namespace {

// Each maker is only ever installed for its own kind and the kinds derived
// from it, so the parameter is always of the editor's type.
template <class P, class E>
ParamEditor* make(Param& param, QWidget* parent, const char* name)
{
    return new E(static_cast<P*>(&param), parent, name);
}

} // namespace

void installParamEditors()
{
    Param::setEditorMaker(Param::EditorKind::COLOUR, [](Param& p, QWidget* parent) {
        return make<ColourParam, ColourParamEditor>(p, parent, "ColourParamEditor");
    });
    Param::setEditorMaker(Param::EditorKind::ENUM, [](Param& p, QWidget* parent) {
        return make<EnumParam, EnumParamEditor>(p, parent, "EnumParamEditor");
    });
    Param::setEditorMaker(Param::EditorKind::FILENAME, [](Param& p, QWidget* parent) {
        return make<FilenameParam, FilenameParamEditor>(p, parent, "FilenameParamEditor");
    });
    Param::setEditorMaker(Param::EditorKind::FLOAT, [](Param& p, QWidget* parent) {
        return make<FloatParam, FloatParamEditor>(p, parent, "FloatParamEditor");
    });
    Param::setEditorMaker(Param::EditorKind::INT, [](Param& p, QWidget* parent) {
        return make<IntParam, IntParamEditor>(p, parent, "IntParamEditor");
    });
    Param::setEditorMaker(Param::EditorKind::POINT2, [](Param& p, QWidget* parent) {
        return make<Point2Param, Point2ParamEditor>(p, parent, "Point2ParamEditor");
    });
    Param::setEditorMaker(Param::EditorKind::POINT3, [](Param& p, QWidget* parent) {
        return make<Point3Param, Point3ParamEditor>(p, parent, "Point3ParamEditor");
    });
    Param::setEditorMaker(Param::EditorKind::STRING, [](Param& p, QWidget* parent) {
        return make<StringParam, StringParamEditor>(p, parent, "StringParamEditor");
    });
    Param::setEditorMaker(Param::EditorKind::TOGGLE, [](Param& p, QWidget* parent) {
        return make<ToggleParam, ToggleParamEditor>(p, parent, "ToggleParamEditor");
    });
}
