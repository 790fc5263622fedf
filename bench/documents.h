// The documents the benchmarks load and save: a debugger's saved state,
// scaled up to any size, a document of another shape, and a small state
// file of about 10 KB.
#pragma once
#include <cstddef>
#include <string>

namespace qmbench {

// Nested sections of elements with attributes and data, indented, with
// references, comments and CDATA here and there; at least `bytes` long.
inline std::string state_document(size_t bytes) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<state version=\"2\">\r\n";
  doc.reserve(bytes + 4096);
  for (size_t i = 0; doc.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    doc += "  <module name=\"mod" + n + ".dll\" base=\"0x" + n + "0000\" loaded=\"yes\">\r\n";
    doc += "    <path>C:\\Program Files\\Vendor\\bin\\mod" + n + ".dll</path>\r\n";
    doc += "    <breakpoint line=\"" + n + "\" enabled=\"true\" condition=\"x &lt; 10 &amp;&amp; y &gt; 2\"/>\r\n";
    doc += "    <watch expr=\"counter[" + n + "]\" format=\"hex\">0x00ff  current value</watch>\r\n";
    if (i % 16 == 0) doc += "    <!-- saved by session " + n + " -->\r\n";
    if (i % 32 == 0) doc += "    <script><![CDATA[if (a < b && c) { log(\"hit\"); }]]></script>\r\n";
    doc += "    <window x=\"10\" y=\"20\" w=\"640\" h=\"480\"><title>Source: mod" + n + ".c</title></window>\r\n";
    doc += "  </module>\r\n";
  }
  return doc + "</state>\r\n";
}

// Another shape, at least `bytes` long: deeper (six levels), more
// attributes a tag, UTF-8 text in most values and data, and references of
// every kind; little indentation.
inline std::string shape_document(size_t bytes) {
  static const char* const kWords[] = {"caf\xC3\xA9", "na\xC3\xAFve", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                       "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "plain", "r\xC3\xA9sum\xC3\xA9",
                                       "\xCE\xB1\xCE\xB2\xCE\xB3", "stra\xC3\x9F" "e"};
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog xmlns=\"urn:example:catalog\" rev=\"7\">\n";
  doc.reserve(bytes + 4096);
  for (size_t i = 0; doc.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    const std::string w = kWords[i % 8], v = kWords[(i + 3) % 8];
    doc += "<region id=\"r" + n + "\" name=\"" + w + "\" code=\"" + n + "\" lang=\"fr\" active=\"true\">";
    doc += "<area id=\"a" + n + "\" kind=\"urban\" label=\"" + v + " &amp; " + w + "\" rank=\"" + n + "\">";
    doc += "<site id=\"s" + n + "\" lat=\"48.85" + n + "\" lon=\"2.35" + n + "\" alt=\"35\" tz=\"Europe/Paris\">";
    doc += "<item sku=\"X-" + n + "\" price=\"" + n + ".99\" currency=\"&#8364;\" stock=\"12\" flags=\"a b c\">";
    doc += "<detail key=\"colour\" value=\"" + w + "\" unit=\"\" note=\"&quot;" + v + "&quot;\"/>";
    doc += "<detail key=\"size\" value=\"" + n + "\" unit=\"cm\" note=\"&lt;approx&gt;\"/>";
    doc += "<text>" + w + " " + v + " &#233;t&#xE9; &lt;b&gt; " + n + " &amp; more</text>";
    doc += "</item><item sku=\"Y-" + n + "\" price=\"1.50\" currency=\"EUR\" stock=\"0\" flags=\"\">";
    doc += "<text>" + v + "</text></item></site></area></region>\n";
  }
  return doc + "</catalog>\n";
}

// A session's state as the debugger keeps it between runs: breakpoints,
// watches and windows, about 10 KB.
inline std::string small_state_document() {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<state program=\"bin/orders\" pid=\"4711\">\r\n";
  doc += "  <breakpoints>\r\n";
  for (int i = 0; i < 80; ++i) {
    const std::string n = std::to_string(i);
    doc += "    <bp file=\"src/module" + n + ".c\" line=\"" + std::to_string(17 + 3 * i) + "\" enabled=\"" +
           (i % 3 == 0 ? "n" : "y") + "\" hits=\"" + n + "\"/>\r\n";
  }
  doc += "  </breakpoints>\r\n  <watches>\r\n";
  for (int i = 0; i < 60; ++i) doc += "    <watch>order[" + std::to_string(i) + "]-&gt;total &amp; mask</watch>\r\n";
  doc += "  </watches>\r\n  <layout>\r\n";
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    doc += "    <window name=\"pane" + n + "\" x=\"" + n + "0\" y=\"0\" width=\"120\" height=\"40\">\r\n";
    doc += "      <title>Pane " + n + "</title>\r\n    </window>\r\n";
  }
  return doc + "  </layout>\r\n</state>\r\n";
}

}  // namespace qmbench
