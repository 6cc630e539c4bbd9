// Seed catalogues of the RIC fuzzer: the forms a RIC file takes.

#include "seed_folder.h"

int main(int argc, char** argv) {
    const pwfuzz::SeedFolder seeds(argc, argv);
    // The form the writer produces: a quoted path, four coordinates at six decimals and CRLF line
    // ends.
    seeds.write("written.ric", std::string_view("\"/maps/north.tif\",100.000000,200.000000,"
                                                "300.500000,400.250000\r\n"
                                                "\"sub/south.tif\",-1.000000,-2.000000,"
                                                "3.000000,4.000000\r\n"));
    // Hand-made variations: a comment line, an unquoted path holding backslashes and a comma,
    // padded and exponent numbers, trailing text, a quote inside a quoted field, a plus sign, and
    // a last line with no newline.
    seeds.write("loose.ric", std::string_view("// catalogue of sheets\n"
                                              "C:\\maps\\a, b.tif , 1e3 ,2.5, -7 , 8 trailing\n"
                                              "\"x,y\".tif\",+1,2,3,4\n"
                                              "plain.tif,1,2,3,4"));
    // Nothing but comment lines, one of them holding a comma.
    seeds.write("comment-only.ric", std::string_view("//\n//,\n"));
    return 0;
}
